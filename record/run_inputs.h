// The inputs of one call, each run counted once: the same folder named
// twice, or a folder inside another one that is searched, adds no run.
#ifndef RECORD_RUN_INPUTS_H
#define RECORD_RUN_INPUTS_H

#include <filesystem>
#include <string>
#include <vector>

namespace record {

struct DistinctInputs {
    // Per input, in the order given: empty where its runs count, else why
    // they are counted with another input's.
    std::vector<std::string> counted_elsewhere;
};

// Which of `inputs` name the same file or folder as an earlier one (links
// and "." resolved); with `searched` (folders searched below them) also
// which lie inside another input folder.
DistinctInputs distinct(const std::vector<std::filesystem::path>& inputs, bool searched);

// The same file or folder as `p` (links and "." resolved), for telling
// two names of one run apart; `p` itself when it cannot be resolved.
std::filesystem::path resolved(const std::filesystem::path& p);

}  // namespace record

#endif
