// Limits for the measurements, from a TOML file.
#include "record/limits.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <toml++/toml.h>

#include "record/files.h"

namespace record {

namespace {

// Reads a TOML file of bounds per measurement and judges a run's record by them. load_limits turns
// the file into a map from measurement name to bounds and throws at the first thing it cannot
// accept, naming the file and, for faults in its content, the line. apply_limits takes that map,
// first adds an entry for each required measurement the run lacks, then compares values and fails
// phases, and settles the record last. Both rest on measurement_names(), which says what names
// exist, in which phase each is measured and in what units.
std::string where(const std::filesystem::path& file, const toml::source_region& at) {
    return utf8_of(file) + ":" + std::to_string(at.begin.line);
}

// A misspelt name has to be refused here: apply_limits would find no phase for it and the limit
// would go unchecked without a word.
bool known(const std::string& name) {
    for (const MeasurementKind& k : measurement_names())
        if (k.name == name) return true;
    return false;
}

std::string known_list() {
    std::string s;
    for (const MeasurementKind& k : measurement_names()) s += (s.empty() ? "" : ", ") + k.name;
    return s;
}

}  // namespace

// Either returns the whole map or throws std::runtime_error; there is no partial result. An empty
// file is valid TOML and gives an empty map, which sets no bounds.
Limits load_limits(const std::filesystem::path& file) {
    // Read here, so that a path in any script opens on Windows too.
    std::string text;
    switch (read_file(file, text)) {
        case FileRead::read:
            break;
        case FileRead::missing:
            throw std::runtime_error(utf8_of(file) +
                                     ": no such limits file; check the path given to --limits");
        case FileRead::directory:
            throw std::runtime_error(
                utf8_of(file) + ": is a directory; --limits takes a TOML file of min/max per measurement");
        case FileRead::not_regular:
            throw std::runtime_error(utf8_of(file) +
                                     ": is no regular file (a FIFO or a device); --limits takes a TOML file");
        case FileRead::too_large:
            // A shift by 20 divides by 1048576, turning bytes into MiB: 67108864 bytes would read
            // as 64.
            throw std::runtime_error(utf8_of(file) + ": holds more than " +
                                     std::to_string(kMaxLogBytes >> 20) +
                                     " MiB, far more than a limits file; check the path given to --limits");
    }
    toml::table doc;
    try {
        // The file's name is passed along for the parser's own source records; the text itself has
        // already been read.
        doc = toml::parse(text, utf8_of(file));
    } catch (const toml::parse_error& e) {
        const auto& at = e.source().begin;
        // Rethrown in the form of the other messages, file:line: text, so that the user gets one
        // style of error whatever is wrong.
        throw std::runtime_error(
            utf8_of(file) + ":" + std::to_string(at.line) + ": " + std::string(e.description()) +
            "; a limits file is TOML: a table [name] per measurement with min and/or max");
    }
    Limits out;
    for (const auto& [key, node] : doc) {
        const std::string name(key.str());
        if (!known(name))
            throw std::runtime_error(where(file, node.source()) + ": unknown measurement '" + name +
                                     "'; the measurements are " + known_list());
        const toml::table* t = node.as_table();
        if (!t)
            throw std::runtime_error(where(file, node.source()) + ": '" + name + "' is no table; write [" +
                                     name + "] with min = ... and/or max = ...");
        // A table may leave out either bound or both. With both left out and no optional = true,
        // it still demands that the measurement be there and be a number.
        Bounds b;
        for (const auto& [bk, bv] : *t) {
            const std::string bound(bk.str());
            // Handled before the bounds because it takes a boolean, which the number check below
            // would refuse.
            if (bound == "optional") {
                const auto* flag = bv.as_boolean();
                if (!flag)
                    throw std::runtime_error(where(file, bv.source()) + ": '" + name +
                                             ".optional' is no true or false; write optional = true for a "
                                             "measurement a run may lack");
                b.optional = flag->get();
                continue;
            }
            if (bound != "min" && bound != "max")
                throw std::runtime_error(where(file, bv.source()) + ": unknown key '" + name + "." + bound +
                                         "'; a measurement's limits are min and max (and optional = true)");
            // TOML keeps integers and floats as separate types, so 20 and 20.5 arrive by different
            // branches. A string, a boolean or a date matches neither and leaves `v` empty.
            std::optional<double> v;
            if (const auto* i = bv.as_integer())
                v = static_cast<double>(i->get());
            else if (const auto* d = bv.as_floating_point())
                v = d->get();
            if (!v)
                throw std::runtime_error(where(file, bv.source()) + ": '" + name + "." + bound +
                                         "' is no number; give a number such as 20 or 20.5");
            // TOML allows nan as a float, and every comparison with it is false, so each value
            // would count as outside. inf passes this check and, as a max, lets through any
            // number.
            if (std::isnan(*v))
                throw std::runtime_error(
                    where(file, bv.source()) + ": '" + name + "." + bound +
                    "' is nan, which no value is compared with; give a number such as 20 or "
                    "20.5, or leave the bound out");
            (bound == "min" ? b.min : b.max) = v;
        }
        // Equal bounds are allowed and accept exactly one value.
        if (b.min && b.max && *b.min > *b.max)
            throw std::runtime_error(where(file, node.source()) + ": '" + name + "': min " +
                                     std::to_string(*b.min) + " is above max " + std::to_string(*b.max) +
                                     "; swap them");
        out[name] = b;
    }
    return out;
}

namespace {

// Why a run lacks a measurement of the phase `p`, as its record tells.
std::string why_not_measured(const RunRecord& r, const Phase& p, const std::string& name) {
    // Asked before the phase's result, as it tells the cause more closely than anything the
    // phase's outcome could say.
    if (name == "sdram_size" && r.configuration.count("sdram_size") &&
        r.configuration.at("sdram_size") == "none")
        return "no SDRAM found by the configuration check";
    switch (p.result) {
        case PhaseOutcome::fail:
            return "its phase " + p.name + " failed before it was measured";
        case PhaseOutcome::skip:
            return "its phase " + p.name + " did not run (" + (p.reason.empty() ? "skipped" : p.reason) + ")";
        case PhaseOutcome::missing:
            return "its phase " + p.name + " has no line in the logs";
        default:
            break;
    }
    return "its phase " + p.name + " ran, but the logs hold no value for it";
}

}  // namespace

// Works in two passes, and the order matters: the first adds entries for missing measurements, and
// the second sees them among the others and fails their phases.
void apply_limits(const Limits& l, RunRecord& r) {
    // A limit's measurement that the run lacks: not measured.
    for (const auto& [name, b] : l) {
        // Optional excuses only absence; a value that is there is still compared in the second
        // pass.
        if (b.optional) continue;
        std::string phase_name;
        for (const MeasurementKind& k : measurement_names())
            if (k.name == name) phase_name = k.phase;
        for (Phase& p : r.phases) {
            if (p.name != phase_name) continue;
            // The run ended before or during this phase, so the missing value is already explained
            // and no entry is added.
            if (p.result == PhaseOutcome::not_reached || p.result == PhaseOutcome::aborted) break;
            const bool have = std::any_of(p.measurements.begin(), p.measurements.end(),
                                          [&](const Measurement& m) { return m.name == name; });
            if (have) break;
            Measurement m;
            m.name = name;
            for (const MeasurementKind& k : measurement_names())
                if (k.name == name) m.units = k.units;
            // NaN keeps the placeholder from passing for a real reading; the text in not_measured
            // is what marks it.
            m.value = std::numeric_limits<double>::quiet_NaN();
            m.not_measured = why_not_measured(r, p, name);
            p.measurements.push_back(std::move(m));
            break;
        }
    }
    for (Phase& p : r.phases) {
        bool phase_outside = false;
        for (Measurement& m : p.measurements) {
            const auto it = l.find(m.name);
            if (it == l.end()) continue;
            m.min = it->second.min;
            m.max = it->second.max;
            // A placeholder is outside even when its table gives no bounds, so the comparison
            // below is passed over.
            if (!m.not_measured.empty()) {
                m.within_limits = false;
                phase_outside = true;
                continue;
            }
            // A value that is no number (printf's nan) is outside any bounds.
            bool ok = m.value == m.value;
            // Written as a negated >= so that NaN fails as well. Bounds are inclusive: with min
            // 20, 20 is within and 19.9 is not.
            if (m.min && !(m.value >= *m.min)) ok = false;
            if (m.max && !(m.value <= *m.max)) ok = false;
            m.within_limits = ok;
            if (!ok) phase_outside = true;
        }
        // A skipped phase fails too, when a required measurement is missing because of it. Other
        // results, such as aborted or missing, are kept, since they say more than a broken limit.
        if (phase_outside && (p.result == PhaseOutcome::pass || p.result == PhaseOutcome::skip))
            p.result = PhaseOutcome::fail;
    }
    // Must come last, once the phases' results no longer change.
    settle(r);
}

}  // namespace record
