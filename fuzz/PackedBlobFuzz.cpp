// A packed blob (the member format of both archive kinds and the whole of
// every save file) unpacked in memory; what unpacks must pack and unpack
// again to the same bytes.
#include <cstdlib>
#include <cstring>

#include "engine/base/Zip.h"
#include "fuzz/FuzzSupport.h"

namespace File = TovoGameSDK4th::Base::File;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) return 0;
    File::CZip zip;
    zip.SetPackedSource(data, static_cast<uint32_t>(size));
    if (!zip.Uncompress()) return 0;
    if (zip.GetDataSize() == 0) return 0;  // an empty stream packs to nothing
    File::CZip again;
    again.SetSource(zip.GetData(), zip.GetDataSize());
    if (!again.Compress(1)) std::abort();
    File::CZip back;
    back.SetPackedSource(again.GetPackedData(), again.GetPackedSize());
    if (!back.Uncompress() || back.GetDataSize() != zip.GetDataSize() ||
        std::memcmp(back.GetData(), zip.GetData(), zip.GetDataSize()) != 0) {
        std::abort();
    }
    return 0;
}
