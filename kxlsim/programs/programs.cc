/*
 * Keeps the program models in one vector ordered by name: each registration inserts at the sorted
 * place, which the binary search of the lookup relies on.
 */
#include "kxlsim/programs/programs.h"

#include <algorithm>
#include <vector>

namespace kxlsim {

namespace {

// Made at the first registration, whichever file's statics come first.
std::vector<ProgramModel>& registry() {
    static std::vector<ProgramModel> models;
    return models;
}

}  // namespace

ProgramRegistration::ProgramRegistration(std::initializer_list<ProgramModel> models) {
    std::vector<ProgramModel>& all = registry();
    for (const ProgramModel& model : models) {
        // A repeated name goes in after its equals, so a lookup finds the one registered first.
        all.insert(
            std::upper_bound(all.begin(), all.end(), model,
                             [](const ProgramModel& a, const ProgramModel& b) { return a.name < b.name; }),
            model);
        add_description_keys(model.keys);
    }
}

const ProgramModel* find_program_model(std::string_view name) {
    const std::vector<ProgramModel>& all = registry();
    const auto at =
        std::lower_bound(all.begin(), all.end(), name,
                         [](const ProgramModel& model, std::string_view n) { return model.name < n; });
    // The search stops at the first name not less than the one asked for: "d" would land on
    // "drvread", hence the comparison.
    return at != all.end() && at->name == name ? &*at : nullptr;
}

// A later registration may move the vector's storage and leave this view dangling.
std::span<const ProgramModel> program_models() {
    return registry();
}

}  // namespace kxlsim
