// Limits for the measurements, from a TOML file.
#include "record/limits.h"

#include <stdexcept>

#include <toml++/toml.h>

#include "record/files.h"

namespace record {

namespace {

std::string where(const std::filesystem::path& file, const toml::source_region& at) {
    return utf8_of(file) + ":" + std::to_string(at.begin.line);
}

bool known(const std::string& name) {
    for (const measurement_kind& k : measurement_names())
        if (k.name == name) return true;
    return false;
}

std::string known_list() {
    std::string s;
    for (const measurement_kind& k : measurement_names()) s += (s.empty() ? "" : ", ") + k.name;
    return s;
}

}  // namespace

limits load_limits(const std::filesystem::path& file) {
    // Read here, so that a path in any script opens on Windows too.
    std::string text;
    switch (read_file(file, text)) {
        case file_read::read:
            break;
        case file_read::missing:
            throw std::runtime_error(utf8_of(file) +
                                     ": no such limits file; check the path given to --limits");
        case file_read::directory:
            throw std::runtime_error(
                utf8_of(file) + ": is a directory; --limits takes a TOML file of min/max per measurement");
    }
    toml::table doc;
    try {
        doc = toml::parse(text, utf8_of(file));
    } catch (const toml::parse_error& e) {
        const auto& at = e.source().begin;
        throw std::runtime_error(
            utf8_of(file) + ":" + std::to_string(at.line) + ": " + std::string(e.description()) +
            "; a limits file is TOML: a table [name] per measurement with min and/or max");
    }
    limits out;
    for (const auto& [key, node] : doc) {
        const std::string name(key.str());
        if (!known(name))
            throw std::runtime_error(where(file, node.source()) + ": unknown measurement '" + name +
                                     "'; the measurements are " + known_list());
        const toml::table* t = node.as_table();
        if (!t)
            throw std::runtime_error(where(file, node.source()) + ": '" + name + "' is no table; write [" +
                                     name + "] with min = ... and/or max = ...");
        bounds b;
        for (const auto& [bk, bv] : *t) {
            const std::string bound(bk.str());
            if (bound != "min" && bound != "max")
                throw std::runtime_error(where(file, bv.source()) + ": unknown key '" + name + "." + bound +
                                         "'; a measurement's limits are min and max");
            std::optional<double> v;
            if (const auto* i = bv.as_integer())
                v = static_cast<double>(i->get());
            else if (const auto* d = bv.as_floating_point())
                v = d->get();
            if (!v)
                throw std::runtime_error(where(file, bv.source()) + ": '" + name + "." + bound +
                                         "' is no number; give a number such as 20 or 20.5");
            (bound == "min" ? b.min : b.max) = v;
        }
        if (b.min && b.max && *b.min > *b.max)
            throw std::runtime_error(where(file, node.source()) + ": '" + name + "': min " +
                                     std::to_string(*b.min) + " is above max " + std::to_string(*b.max) +
                                     "; swap them");
        out[name] = b;
    }
    return out;
}

void apply_limits(const limits& l, run_record& r) {
    bool outside = false;
    for (phase& p : r.phases) {
        bool phase_outside = false;
        for (measurement& m : p.measurements) {
            const auto it = l.find(m.name);
            if (it == l.end()) continue;
            m.min = it->second.min;
            m.max = it->second.max;
            // A value that is no number (printf's nan) is outside any bounds.
            bool ok = m.value == m.value;
            if (m.min && !(m.value >= *m.min)) ok = false;
            if (m.max && !(m.value <= *m.max)) ok = false;
            m.within_limits = ok;
            if (!ok) phase_outside = true;
        }
        if (phase_outside) {
            outside = true;
            if (p.result == phase_outcome::pass) p.result = phase_outcome::fail;
        }
    }
    if (outside && r.result == outcome::pass) r.result = outcome::fail;
}

}  // namespace record
