// Version facts of one module file for the crash report's module list: the
// file and product versions (major, minor, build, revision) and the company,
// product and description texts. ELF files carry no version record, so a
// module here always shows empty texts and 0.0.0.0; the class keeps the
// report's shape and is the one place to fill should a record be added.
// Fixed-size members only: it is used inside the crash signal handler.
#pragma once

#include <cstdint>

class CModuleVersionInfo {
public:
    static constexpr int kTextSize = 520; // at most 519 characters and the NUL

    // Reads the version record of the module file at path; false when the
    // file has none (the texts are then empty and the versions 0.0.0.0).
    bool Load(const char* path);
    void Clear();

    std::uint16_t fileVersion[4] = {0, 0, 0, 0};
    std::uint16_t productVersion[4] = {0, 0, 0, 0};
    char companyName[kTextSize] = {};
    char productName[kTextSize] = {};
    char fileDescription[kTextSize] = {};
};
