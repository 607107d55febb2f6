/*
 * Packs data into blobs and lays out both archive kinds so that the lookups in PakFormat.cpp
 * accept them. Offsets are absolute, so the blobs are packed first and each offset follows from
 * the header, the entries and the blobs before it. Every builder works in a local string and moves
 * it to *out only on success, so a failed call leaves the caller's string unchanged.
 */
#include "engine/base/PakWriter.h"

#include <cstdint>

#include "engine/base/PakFormat.h"
#include "engine/base/Zip.h"
#include "platform/os/LittleEndian.h"

namespace TovoGameSDK4th::Base::File::Pak {

namespace {

bool NameFits(std::string_view name) {
    // The strict comparison leaves room for the zero, so 259 bytes is the longest name. A zero
    // inside the name would make the reader stop there and look for a shorter one.
    return !name.empty() && name.size() < kMaxNameLength &&
           name.find('\0') == std::string_view::npos;
}

// Name length, name with its zero, then offset and size under the name's key.
void AppendEntry(std::string& out, std::string_view name, uint64_t offset, size_t size) {
    const uint32_t key = NameKey(name);
    os::le::Append32(out, static_cast<uint32_t>(name.size() + 1));
    out.append(name);
    out += '\0';
    os::le::Append32(out, static_cast<uint32_t>(offset) ^ key);
    os::le::Append32(out, static_cast<uint32_t>(size) ^ key);
}

}  // namespace

bool EncodeBlob(std::string_view data, int level, std::string* out) {
    if (data.size() > PackedBlob::kMaxUnpackedSize) return false;
    const auto size = static_cast<uint32_t>(data.size());
    std::string blob(PackedBlob::EncodeBound(size), '\0');
    uint32_t packed = 0;
    if (!PackedBlob::Encode(data.data(), size, level, reinterpret_cast<uint8_t*>(blob.data()),
                            static_cast<uint32_t>(blob.size()), &packed)) {
        return false;
    }
    // The buffer was sized for the worst case; the entry later records blob.size(), so the unused
    // tail must go.
    blob.resize(packed);
    *out = std::move(blob);
    return true;
}

bool BuildFolderArchive(const std::vector<Member>& members, int level, std::string* out) {
    std::vector<std::string> blobs(members.size());
    uint64_t directorySize = 4;  // the closing zero-length entry
    for (size_t i = 0; i < members.size(); ++i) {
        if (!NameFits(members[i].name) || !EncodeBlob(members[i].data, level, &blobs[i]))
            return false;
        // One member named "a" adds 4 + 1 + 1 + 8 = 14, which makes the directory 18 bytes and
        // puts its blob at offset 32.
        directorySize += 4 + members[i].name.size() + 1 + kEntryFieldsLength;
    }
    std::string archive(kFolderMagic);
    os::le::Append32(archive, static_cast<uint32_t>(directorySize));
    uint64_t offset = kHeaderLength + directorySize;
    for (size_t i = 0; i < members.size(); ++i) {
        AppendEntry(archive, members[i].name, offset, blobs[i].size());
        offset += blobs[i].size();
    }
    // AppendEntry has already cut the offsets to 32 bits, but an archive where that lost anything
    // ends beyond the limit and is dropped here.
    if (offset > UINT32_MAX) return false;
    os::le::Append32(archive, 0);
    for (const std::string& blob : blobs) archive += blob;
    *out = std::move(archive);
    return true;
}

bool BuildSingleFileArchive(std::string_view fileName, std::string_view data, int level,
                            std::string* out) {
    std::string blob;
    if (!NameFits(fileName) || !EncodeBlob(data, level, &blob)) return false;
    std::string archive(kSingleMagic);
    const uint64_t offset = kHeaderLength + fileName.size() + 1 + kEntryFieldsLength;
    // The name length field doubles as the entry's length prefix.
    AppendEntry(archive, fileName, offset, blob.size());
    archive += blob;
    *out = std::move(archive);
    return true;
}

}  // namespace TovoGameSDK4th::Base::File::Pak
