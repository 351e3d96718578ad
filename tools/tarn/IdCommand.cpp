// tarn id: issues identifiers from the process-wide counter.
#include "Command.h"

#include <tarn/Identifier.h>

#include <iostream>

namespace tarn_tool {

Registration AddIdCommand(CLI::App& parent) {
    CLI::App* app = parent.add_subcommand("id", "Issue media identifiers and handles (one counter per process)");
    // Shared pointers keep both values alive after this function returns: parsing fills them
    // later, and the lambda then reads them.
    auto count = std::make_shared<int>(1);
    auto json = std::make_shared<bool>(false);
    app->add_option("-n,--count", *count, "How many to issue")->check(CLI::Range(1, 1000000));
    app->add_flag("--json", *json, "Print JSON");
    return {app, [count, json] {
                if (*json) std::cout << "[";
                for (int i = 0; i < *count; ++i) {
                    // Kinds alternate, starting with a media id: a count of 3 issues a media id, a
                    // handle and another media id. JSON output lists the bare numbers in that
                    // order, without their kinds.
                    const unsigned long long id = i % 2 == 0 ? Tarn::CreateMediaId() : Tarn::CreateHandle();
                    if (*json)
                        std::cout << (i ? "," : "") << id;
                    else
                        std::cout << (i % 2 == 0 ? "media id " : "handle   ") << id << "\n";
                }
                if (*json) std::cout << "]\n";
                return kExitOk;
            }};
}

}  // namespace tarn_tool
