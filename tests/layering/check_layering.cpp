// Fails, naming file and line, when an include under src/ runs upward. Includes run
// app → features → the UI kit (shared/) → core; a feature's data/, domain/ and
// presentation/providers/ build into the core library and may not reach its views.
// It also names every file outside core/ that reaches the shared HTTP client unbound to an
// account (its header, or its registry entries by name): everything else sends through
// AccountWork::client(), so that work which waits between requests keeps its account.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

namespace {

struct Rule {
    std::regex scope;  // files the rule applies to, relative to src/
    std::regex banned; // include paths they may not name
    const char *why;
};

const std::string kit = "shared/(theme|widgets|navigation|responsive)/";
const std::string views = "features/[^/]+/presentation/(screens|widgets)/";

std::vector<Rule> rules() {
    return {
        {std::regex("^core/"), std::regex("^(features/|app/|" + kit + ")"), "core names no feature, app or UI kit"},
        {std::regex("^shared/"), std::regex("^(features/|app/)"), "the UI kit names no feature or app"},
        {std::regex("^features/[^/]+/(data|domain|presentation/providers)/"),
         std::regex("^(app/|" + kit + "|" + views + ")"), "core-library feature code names no view"},
        {std::regex("^(?!core/)"), std::regex("^core/network/unbound_http_client\\.h$"),
         "only core reaches the shared HTTP client unbound; use AccountWork::client()"},
    };
}

// Outside core/, a line naming the unbound client's registry entries.
const std::regex unboundRead(R"re(\b(dioProvider|dioClientProvider)\b)re");

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::cerr << "usage: check_layering <src folder>\n";
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path root(argv[1]);
    std::vector<fs::path> files;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        const auto ext = entry.path().extension();
        if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp")) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());

    const std::vector<Rule> all = rules();
    const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    int found = 0;
    for (const fs::path &path : files) {
        const std::string relative = fs::relative(path, root).generic_string();
        std::ifstream in(path);
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            std::smatch match;
            if (relative.rfind("core/", 0) != 0 &&
                (line.find("dioProvider") != std::string::npos ||
                 line.find("dioClientProvider") != std::string::npos) &&
                std::regex_search(line, unboundRead)) {
                std::cout << "src/" << relative << ':' << number
                          << ": reads the shared HTTP client unbound (only core does; use AccountWork::client())\n";
                ++found;
            }
            if (!std::regex_search(line, match, include)) continue;
            const std::string target = match[1].str();
            for (const Rule &rule : all) {
                if (std::regex_search(relative, rule.scope) && std::regex_search(target, rule.banned)) {
                    std::cout << "src/" << relative << ':' << number << ": includes \"" << target << "\" (" << rule.why
                              << ")\n";
                    ++found;
                }
            }
        }
    }
    std::cout << files.size() << " files read, " << found << " upward include(s) or unbound client read(s)\n";
    return found == 0 ? 0 : 1;
}
