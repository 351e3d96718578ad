// tarn: the platform library's capabilities from a shell.
#include "Command.h"

#include <tarn/Version.h>

#include <iostream>
#include <string>

namespace {

// Builds the command line from the registrations of the separate commands, parses it and runs the
// command that was chosen. Each registration pairs a CLI11 subcommand with a function that is
// called after parsing succeeded, so commands do their work outside the parser. Errors from both
// stages become one line on standard error and the usage exit status.
bool HasSubcommand(CLI::App& app, const std::string& name) {
    // The empty filter makes CLI11 return the registered subcommands; without an argument it would
    // return those already parsed, none at this point.
    for (const CLI::App* sub : app.get_subcommands({}))
        if (sub->check_name(name)) return true;
    return false;
}

}  // namespace

int tarn_tool::RunTool(int argc, char** argv) {
    CLI::App app{"tarn: result codes, plugins, raw frames, integrity codes and holiday calendars from a shell"};
    app.require_subcommand(1);
    app.set_help_all_flag("--help-all", "Show the help of every subcommand");
    app.footer(tarn_tool::kOutputRules);
    // The version the tool was built with, then the version of the library it loaded.
    app.set_version_flag(
        "--version",
        [] {
            return std::string("tarn ") + TARN_VERSION_STRING + "\nlibtarn-platform-common " +
                   Tarn::GetVersionString();
        },
        "Print the version of the tool and of the library it loaded, then exit");

    std::vector<tarn_tool::Registration> commands = {
        tarn_tool::AddResultCommand(app),
        tarn_tool::AddIdCommand(app),
        tarn_tool::AddPatternCommand(app),
        tarn_tool::AddConvertCommand(app),
        tarn_tool::AddHolidaysCommand(app),
        tarn_tool::AddPluginsCommand(app),
        tarn_tool::AddWatermarkCommand(app),
    };

    // Done before parsing to give a plain message for a mistyped command. Arguments that start
    // with a dash, such as --help, go on to the parser.
    if (argc > 1 && argv[1][0] != '-' && !HasSubcommand(app, argv[1])) {
        std::cerr << "tarn: unknown command '" << tarn_tool::Shown(argv[1]) << "' (see tarn --help)\n";
        return tarn_tool::kExitUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "tarn: " << tarn_tool::Shown(e.what()) << "\n";
        return tarn_tool::kExitUsage;
    }
    try {
        for (const auto& c : commands)
            if (c.app->parsed()) return c.run();
    } catch (const tarn_tool::UsageError& e) {
        std::cerr << "tarn: " << tarn_tool::Shown(e.message) << "\n";
        return tarn_tool::kExitUsage;
    } catch (const std::exception& e) {
        std::cerr << "tarn: " << tarn_tool::Shown(e.what()) << "\n";
        return tarn_tool::kExitUsage;
    }
    // Reached when no registered command was parsed.
    return tarn_tool::kExitUsage;
}
