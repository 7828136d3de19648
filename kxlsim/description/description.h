// The board description: a TOML file (named by KXLSIM_BOARD) that says which
// board the simulator plays, healthy or with faults.  Every key the file may
// hold is a row of one table (description_keys()), from which the parser
// works and against which docs/simulator.md and the fault matrix are held:
// the board's own keys, stored in Description's fields, and the keys a
// program model declares for the part of the board only its program
// reaches (kxlsim/programs/programs.h), kept by path in
// Description::program_values and handed to the model.
#ifndef KXLSIM_DESCRIPTION_DESCRIPTION_H
#define KXLSIM_DESCRIPTION_DESCRIPTION_H

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kxlsim/description/host_description.h"
#include "protocol/info_record.h"

namespace kxlsim {

// A memory cell whose `bits` read stuck at 0 or 1, whatever is written.
struct StuckCell {
    std::uint32_t address = 0;         // DSP word address
    std::uint32_t bits = 0xFFFFFFFFu;  // the stuck bits; all of them: a stuck cell
    bool stuck_at_one = false;
};

enum class KeyType { Integer, Boolean, Float, ByteArray, IntegerArray, StringArray, CellArray };

// A value that has passed its key's type and range checks.
using KeyValue = std::variant<std::int64_t, bool, double, std::vector<std::int64_t>, std::vector<std::string>,
                              std::vector<StuckCell>>;

// The values of the program models' keys that a description gives, by
// the key's path ("table.key").
using ProgramValues = std::map<std::string, KeyValue, std::less<>>;

struct Description {
    // [driver]
    std::int32_t init_status = 0;
    std::optional<std::int32_t> open_status;
    // [info]: the information record of KXL_getInfo
    std::uint32_t type = BOARD_TYPE_CODE << 16 | 0x0010;  // version 1.0
    std::uint32_t serial = 1207;
    std::uint32_t pci_bus = 2;
    std::uint32_t pci_device = 9;
    std::uint32_t controller_memory = 0xFEBFF000;
    std::uint32_t controller_io = 0xE801;
    std::uint32_t device_io = 0xE401;
    std::uint32_t device_memory = 0xFE000000;
    std::uint32_t irq = 11;
    // [identification]: at most one of the two
    std::optional<std::uint16_t> identification_clock_mhz;
    std::optional<std::vector<std::uint8_t>> identification_data;
    // [pld]
    std::uint32_t pld_version = 0x01020300;
    // [dpram]
    bool dpram_present = true;
    std::uint32_t dpram_stuck_low_address_bits = 0;
    // [sdram]
    std::uint32_t sdram_words = 0x400000;
    std::uint32_t sdram_sdrcon = 0x7A93;
    double sdram_rate_mbps = 400.0;
    // [dsp]
    std::optional<std::uint16_t> dsp_clock_mhz;
    std::vector<std::string> dsp_hung_programs;
    // [rates], [host_port], [host_signal], [stream] and the DPRAM faults:
    // the host interface
    HostInterfaceDescription host;
    // Resources of the on-board tests and their faults.
    // [internal] stuck_cells and [internal_memory] bad_cells (cells whose
    // every bit is stuck at 1), in the order given
    std::vector<StuckCell> internal_stuck_cells;
    std::vector<StuckCell> sdram_stuck_cells;  // [sdram]
    std::uint32_t sdram_stuck_low_address_bits = 0;
    double fft_butterfly_cycles = 2.0;  // [fft]
    std::uint32_t fft_stuck_low_result_bits = 0;
    std::uint32_t fft_stuck_high_result_bits = 0;
    std::uint32_t dsp_stuck_low_counter_bits = 0;   // [dsp]
    std::vector<std::string> links_missing_cables;  // [links]: "1-2", "1-3", "2-3"
    std::vector<std::string> links_noisy_cables;
    std::vector<std::string> links_crossed_cables;
    std::uint32_t pld_stuck_low_data_bits = 0;  // [pld]
    std::uint32_t pld_stuck_high_data_bits = 0;
    // Calls that take a while, in ms: points where a run can be held still.
    std::uint32_t driver_display_mode_ms = 0;  // [driver]
    std::uint32_t driver_close_ms = 0;
    std::uint32_t dsp_load_ms = 0;  // [dsp]
    // The program models' own keys.
    ProgramValues program_values;
};

// A row of the key table.  Rows are written with designated initialisers and
// name only what differs from the defaults below.
struct DescriptionKey {
    std::string_view path;  // "table.key"
    KeyType type;
    bool fault = false;              // the key exists to make a faulty board
    std::string_view default_value;  // as the docs show it
    std::string_view example;        // a TOML value to write, e.g. "0x10000"
    std::string_view doc;            // one line
    // Integer: the value's range.  Float: min < value <= max, or with
    // `least` above 0, least <= value <= max.  Arrays: the range of each
    // element (CellArray: of each cell's address).
    std::int64_t min = 0;
    std::int64_t max = 0;
    std::size_t max_items = 0;  // arrays: the most elements allowed
    // Stores a checked value; returns a problem to report, or "".  A
    // program model's key has none: its value is kept in program_values.
    std::string (*store)(Description&, const KeyValue&) = nullptr;
    // StringArray: what each element must be, for the message on a wrong one.
    std::string_view item = "a string";
    double least = 0;  // Float: the smallest value allowed, when above 0
};

// The board's keys, then the program models' keys sorted by path.
std::span<const DescriptionKey> description_keys();
// Adds keys that a program model declares (ProgramModel::keys, each in a
// table of the model's own, with no `store`).  Made from the library's
// statics, before any description is read.
void add_description_keys(std::span<const DescriptionKey> keys);
const DescriptionKey* find_description_key(std::string_view path);
std::string_view key_type_name(KeyType type);

// Parses description text.  On failure returns nullopt and sets `error` to
// the one line to print: "kxlsim: NAME:LINE: problem; what to do".
std::optional<Description> parse_description(std::string_view text, const std::string& name,
                                             std::string& error);

// Reads and parses the description file at `path`.
std::optional<Description> read_description(const std::string& path, std::string& error);

}  // namespace kxlsim

#endif  // KXLSIM_DESCRIPTION_DESCRIPTION_H
