// Makes packed blobs and .pak archives (see PakFormat.h for the layouts).
// The game only reads archives; the packer tool and test fixtures write them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace TovoGameSDK4th::Base::File::Pak {

// One file of a folder archive: its path below the folder ('\' separators,
// Shift-JIS) and its bytes.
struct Member {
    std::string name;
    std::string data;
};

// The packed blob of `data` at zlib `level`.
bool EncodeBlob(std::string_view data, int level, std::string* out);

// A folder archive: the directory lists the members in the given order and
// the blobs follow it in the same order.  False for a name longer than an
// archive can store or an archive beyond 4 GiB.
bool BuildFolderArchive(const std::vector<Member>& members, int level, std::string* out);

// A single-file archive of one file (its name with extension, no folder).
bool BuildSingleFileArchive(std::string_view fileName, std::string_view data, int level,
                            std::string* out);

}  // namespace TovoGameSDK4th::Base::File::Pak
