// The command line and command files: any bytes as the program's arguments
// (split at NUL bytes) or, when the first byte is 'F', as a command file.
// The jobs run against an image source that opens nothing, so no file is
// ever changed.
#include "fuzz/FuzzSupport.h"

#include "app/Run.h"
#include "metadata/TagsRegistry.h"

#include <cstdio>

using namespace ZEVUza;

namespace {

class NoImages final : public IJobImageSource {
public:
    std::uint32_t GetTagKey(const std::string& tagPath) override
    {
        return CTagsRegistryServer::GetServer()->GetTagKey(tagPath);
    }
    std::unique_ptr<IJobImage> Open(const std::string&, std::string& reason) override
    {
        reason = "not opened while fuzzing";
        return nullptr;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Init();
    static std::FILE* sink = std::fopen("/dev/null", "w");
    RunContext context;
    context.services.createImageSource = [] { return std::unique_ptr<IJobImageSource>(new NoImages); };
    context.out = sink;
    context.err = sink;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> arguments;
    if (!bytes.empty() && bytes[0] == 'F') {
        arguments.push_back(fuzz::WriteInput("commands.txt", data + 1, size - 1));
    } else {
        std::size_t start = 0;
        while (start <= bytes.size()) {
            const std::size_t end = std::min(bytes.find('\0', start), bytes.size());
            arguments.push_back(bytes.substr(start, end - start));
            start = end + 1;
        }
    }
    Run(arguments, context);
    return 0;
}
