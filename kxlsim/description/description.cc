/*
 * Turns the TOML text of a board description into a Description, driven by one table that gives
 * each key its type, limits and store function. The text passes through an ASCII check, the TOML
 * parser and then Parser, which converts each value to a KeyValue and hands it to the key's store
 * function. Keys without a store function land in the Description's program values instead. A bad
 * value does not end the walk: problems are collected with their line numbers, and the one
 * earliest in the file becomes the error text. Keys added at run time go into the same table, so
 * they must be added before a text that uses them is parsed.
 */
#include "kxlsim/description/description.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <limits>
#include <sstream>
#include <type_traits>
#include <vector>

#include <toml++/toml.h>

#include "kxlsim/description/description_file.h"
#include "kxlsim/description/description_text.h"
#include "kxlsim/description/identification.h"
#include "kxlsim/dsp_memory_map.h"
#include "protocol/board_memory.h"
#include "protocol/stream_modes.h"

namespace kxlsim {

namespace {

// Both limits are 64-bit signed, the type a TOML integer arrives in, so 0xFFFFFFFF compares as a
// positive number and a negative input stays below every unsigned range.
constexpr std::int64_t kI32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kU32Max = std::numeric_limits<std::uint32_t>::max();

// Makes one plain function per member, so that the key table can hold its address. The cast loses
// nothing as long as the key's min and max keep the value in 32 bits, which convert has checked by
// then. The key's type must be Integer, or std::get throws.
template <std::uint32_t Description::*Member>
std::string store_u32(Description& d, const KeyValue& v) {
    d.*Member = static_cast<std::uint32_t>(std::get<std::int64_t>(v));
    return {};
}

// Adds a check to the plain 32-bit store that min and max cannot express. A text returned from a
// store function is the problem to report, and an empty one means the value was taken.
std::string store_stuck_bits(Description& d, const KeyValue& v) {
    const auto mask = static_cast<std::uint32_t>(std::get<std::int64_t>(v));
    // 0x4 passes, while 0x6 is inside the key's range but has bit 1 set (0x6 & 3 = 2) and is
    // refused before anything is stored.
    if (mask & 3u)
        return "'dpram.stuck_low_address_bits' names byte-lane bits 0-1, which the word-wide "
               "DPRAM does not decode; give a multiple of 4 (address bits 2 to 11)";
    d.dpram_stuck_low_address_bits = mask;
    return {};
}

std::string format_int(std::int64_t v);

// The host interface's keys store into Description::host.
template <auto Member>
std::string store_host(Description& d, const KeyValue& v) {
    // The field's own type is deduced from the member pointer, so one template serves flags,
    // rates, lists, optional values and integers of either sign.
    auto& field = d.host.*Member;
    using Field = std::remove_reference_t<decltype(field)>;
    // The field's type selects which alternative of the KeyValue is read, so it must agree with
    // the key's type in the table: a bool field needs a Boolean key, a double a Float key, a
    // vector an IntegerArray key, and the rest Integer keys. A mismatch compiles but makes
    // std::get throw when the key is used. Storing into an optional field also marks it as set, so
    // even the value 0 differs from leaving the key out.
    if constexpr (std::is_same_v<Field, bool>)
        field = std::get<bool>(v);
    else if constexpr (std::is_same_v<Field, double>)
        field = std::get<double>(v);
    else if constexpr (std::is_same_v<Field, std::vector<std::uint32_t>>)
        field.assign(std::get<std::vector<std::int64_t>>(v).begin(),
                     std::get<std::vector<std::int64_t>>(v).end());
    else if constexpr (std::is_same_v<Field, std::optional<std::uint32_t>>)
        field = static_cast<std::uint32_t>(std::get<std::int64_t>(v));
    else
        field = static_cast<Field>(std::get<std::int64_t>(v));
    // There is nothing left to refuse here: type and range were settled in convert.
    return {};
}

// The path is a template argument and indexes the rates array directly. The stream's rate is a
// field of its own outside that array, which is why its key goes through store_host.
template <HostPath Path>
std::string store_rate(Description& d, const KeyValue& v) {
    d.host.rates[Path] = std::get<double>(v);
    return {};
}

// The test against the base comes first so that the difference is never negative. With the block
// ranges named in add_internal_cells, 0x080123 is 0x123 words into the second block and is
// accepted, while 0x020000 is past the end of the first block and below the other bases, so it is
// refused.
bool in_internal_memory(std::int64_t address) {
    for (std::uint32_t base : dsp_map::kInternalBlockBase)
        if (address >= base && address - base < INTERNAL_BLOCK_WORDS) return true;
    return false;
}

// The limit holds for each key by itself, not for the merged list: internal.stuck_cells may bring
// 256 cells and internal_memory.bad_cells another 64, so internal_stuck_cells can reach 320.
constexpr std::size_t kMaxStuckCells = 256;

// Internal memory cells from either key of the description into the one
// list of stuck cells: each address must lie in one of the three blocks.
std::string add_internal_cells(Description& d, std::string_view key, const std::vector<StuckCell>& cells) {
    // Every cell is checked before any is added, so a refused key leaves the list as it was. The
    // key's name is passed in because the message must name the key the user wrote, not the list
    // both keys share.
    for (const StuckCell& cell : cells)
        if (!in_internal_memory(cell.address)) {
            std::ostringstream out;
            out << "'" << key << "' address 0x" << std::uppercase << std::hex << cell.address
                << " is in no internal memory block; give an address in 0x000000-0x00FFFF, "
                   "0x080000-0x08FFFF or 0x100000-0x10FFFF";
            return out.str();
        }
    // Appends instead of assigning: both keys may be present and are stored in whatever order the
    // walk meets them, so an assignment would drop the cells of the first. Cells with the same
    // address are all kept.
    d.internal_stuck_cells.insert(d.internal_stuck_cells.end(), cells.begin(), cells.end());
    return {};
}

// The key's max only bounds the address from above. Addresses in the gaps between the blocks get
// through convert and are caught by the block check.
std::string store_internal_cells(Description& d, const KeyValue& v) {
    return add_internal_cells(d, "internal.stuck_cells", std::get<std::vector<StuckCell>>(v));
}

// A cell that holds nothing reads as all ones: a cell whose every bit is
// stuck at 1.
std::string store_bad_cells(Description& d, const KeyValue& v) {
    // Rewrites each plain address as a cell with all 32 bits stuck at 1. The key's range admits
    // any 32-bit address, so the block check in add_internal_cells is what refuses 0x20000, for
    // example.
    std::vector<StuckCell> cells;
    for (std::int64_t address : std::get<std::vector<std::int64_t>>(v))
        cells.push_back({static_cast<std::uint32_t>(address), 0xFFFFFFFFu, true});
    return add_internal_cells(d, "internal_memory.bad_cells", cells);
}

// Used in two messages: by store_cables for a string that names no pair, and as the keys' item
// text, which convert prints when an element is not a string or is empty.
constexpr std::string_view kCableItem = "a link pair: \"1-2\", \"1-3\" or \"2-3\"";

// A pair is accepted only with the lower link first, so "2-1" is refused although it would mean
// the same cable. The whole list is checked before it replaces the member. A pair given twice is
// accepted.
template <std::vector<std::string> Description::*Member>
std::string store_cables(Description& d, const KeyValue& v) {
    const auto& pairs = std::get<std::vector<std::string>>(v);
    for (const std::string& pair : pairs)
        if (pair != "1-2" && pair != "1-3" && pair != "2-3")
            return "'" + pair + "' is no link pair; give " + std::string(kCableItem);
    d.*Member = pairs;
    return {};
}

// A rate: a number of kSlowestRate to kFastestRate.
constexpr DescriptionKey rate_key(std::string_view path, std::string_view default_value,
                                  std::string_view example, std::string_view doc,
                                  std::string (*store)(Description&, const KeyValue&)) {
    // Builds the table entry for a rate at compile time. least carries the lower limit as a
    // floating-point number and, when it is above 0, takes the place of min in convert and is
    // itself an allowed value. The initialisers must stay in the order in which DescriptionKey
    // declares its members, as C++ requires of designated initialisers.
    return {.path = path,
            .type = KeyType::Float,
            .default_value = default_value,
            .example = example,
            .doc = doc,
            .max = static_cast<std::int64_t>(kFastestRate),
            .store = store,
            .least = kSlowestRate};
}

// The keys.  Integers may be written in hex (0x...); 32-bit values are range
// checked.
constinit const DescriptionKey kKeys[] = {
    {.path = "driver.init_status",
     .type = KeyType::Integer,
     .fault = true,
     .default_value = "0",
     .example = "-5",
     .doc = "KXL_init returns this status when it is negative (the driver fails to initialise)",
     .min = kI32Min,
     .store =
         [](Description& d, const KeyValue& v) {
             // The lambdas in this table serve members that no store template fits, here a signed
             // one. They must capture nothing, since only then do they convert to the function
             // pointer that store holds.
             d.init_status = static_cast<std::int32_t>(std::get<std::int64_t>(v));
             return std::string();
         }},
    {.path = "driver.open_status",
     .type = KeyType::Integer,
     .fault = true,
     .default_value = "not set",
     .example = "-3",
     .doc = "when set, KXL_open returns this value (0 or negative) instead of a handle",
     .min = kI32Min,
     .store =
         [](Description& d, const KeyValue& v) {
             d.open_status = static_cast<std::int32_t>(std::get<std::int64_t>(v));
             return std::string();
         }},
    {.path = "info.type",
     .type = KeyType::Integer,
     .default_value = "0x50650010",
     .example = "0x50650011",
     .doc = "board type, information record offset 8",
     .max = kU32Max,
     .store = store_u32<&Description::type>},
    {.path = "info.serial",
     .type = KeyType::Integer,
     .default_value = "1207",
     .example = "4711",
     .doc = "serial number, information record offset 140 (also in the identification data)",
     .max = kU32Max,
     .store = store_u32<&Description::serial>},
    {.path = "info.pci_bus",
     .type = KeyType::Integer,
     .default_value = "2",
     .example = "5",
     .doc = "PCI bus, information record offset 148",
     .max = kU32Max,
     .store = store_u32<&Description::pci_bus>},
    {.path = "info.pci_device",
     .type = KeyType::Integer,
     .default_value = "9",
     .example = "12",
     .doc = "PCI device, information record offset 152",
     .max = kU32Max,
     .store = store_u32<&Description::pci_device>},
    {.path = "info.controller_memory",
     .type = KeyType::Integer,
     .default_value = "0xFEBFF000",
     .example = "0xFDFFF000",
     .doc = "PCI controller memory address, information record offset 232",
     .max = kU32Max,
     .store = store_u32<&Description::controller_memory>},
    {.path = "info.controller_io",
     .type = KeyType::Integer,
     .default_value = "0xE801",
     .example = "0xD801",
     .doc = "PCI controller I/O address, information record offset 236",
     .max = kU32Max,
     .store = store_u32<&Description::controller_io>},
    {.path = "info.device_io",
     .type = KeyType::Integer,
     .default_value = "0xE401",
     .example = "0xD401",
     .doc = "device I/O address, information record offset 240",
     .max = kU32Max,
     .store = store_u32<&Description::device_io>},
    {.path = "info.device_memory",
     .type = KeyType::Integer,
     .default_value = "0xFE000000",
     .example = "0xFD000000",
     .doc = "device memory address, information record offset 244",
     .max = kU32Max,
     .store = store_u32<&Description::device_memory>},
    {.path = "info.irq",
     .type = KeyType::Integer,
     .default_value = "11",
     .example = "5",
     .doc = "interrupt number, information record offset 264",
     .max = kU32Max,
     .store = store_u32<&Description::irq>},
    {.path = "identification.clock_mhz",
     .type = KeyType::Integer,
     .default_value = "300",
     .example = "250",
     .doc = "DSP clock written into the default identification data's 0x5065 record",
     .min = 1,
     .max = 0xFFFF,
     .store =
         [](Description& d, const KeyValue& v) {
             // The key's limits of 1 to 0xFFFF are what make the cast to 16 bits lossless; a wider
             // max would let the clock be cut off silently.
             d.identification_clock_mhz = static_cast<std::uint16_t>(std::get<std::int64_t>(v));
             return std::string();
         }},
    {.path = "identification.data",
     .type = KeyType::ByteArray,
     .fault = true,
     .default_value = "the default record chain",
     .example = "[0x65, 0x50, 4, 0, 2, 0x2C, 0x01, 0]",
     .doc = "the raw identification data, up to 128 byte values; the rest reads 0xFF",
     .max = 0xFF,
     .max_items = ID_DATA_BYTES,
     .store =
         [](Description& d, const KeyValue& v) {
             // Setting the optional is what replaces the default record chain, so an empty array
             // counts as given data of no bytes and is not the same as leaving the key out. Each
             // item fits a byte because the key's max is 0xFF.
             const auto& items = std::get<std::vector<std::int64_t>>(v);
             d.identification_data.emplace(items.begin(), items.end());
             return std::string();
         }},
    {.path = "pld.version",
     .type = KeyType::Integer,
     .default_value = "0x01020300",
     .example = "0x01010000",
     .doc = "PLD version word (KXL_peek address 0x80000010)",
     .max = kU32Max,
     .store = store_u32<&Description::pld_version>},
    {.path = "dpram.present",
     .type = KeyType::Boolean,
     .fault = true,
     .default_value = "true",
     .example = "false",
     .doc = "false: no DPRAM answers; writes are lost, reads give 0xFF bytes, calls still return 0",
     .store =
         [](Description& d, const KeyValue& v) {
             // Only the flag is kept. It stays independent of the other dpram keys, which may be
             // given alongside it and are stored all the same.
             d.dpram_present = std::get<bool>(v);
             return std::string();
         }},
    {.path = "dpram.stuck_low_address_bits",
     .type = KeyType::Integer,
     .fault = true,
     .default_value = "0",
     .example = "0x4",
     .doc = "mask of DPRAM byte-address bits the decoder always sees as 0 (0x4: 0x84 lands on 0x80)",
     .max = 0xFFC,
     .store = store_stuck_bits},
    {.path = "sdram.words",
     .type = KeyType::Integer,
     .default_value = "0x400000",
     .example = "0x123457",
     .doc = "SDRAM fitted, in 32-bit words; 0 = none",
     .max = 0x4000000,
     .store = store_u32<&Description::sdram_words>},
    {.path = "sdram.sdrcon",
     .type = KeyType::Integer,
     .default_value = "0x7A93",
     .example = "0x0800",
     .doc = "value of the DSP's SDRAM control register SDRCON",
     .max = kU32Max,
     .store = store_u32<&Description::sdram_sdrcon>},
    rate_key("sdram.rate_mbps", "400", "120.5",
             "DMA rate from SDRAM in Mbytes/s (M = 10^6); sets the cycles csdram measures",
             [](Description& d, const KeyValue& v) {
                 // M is 10^6 here but 2^20 for the keys under rates: 400 means 400,000,000 bytes a
                 // second in this key and would mean 419,430,400 in one of those. Keep the two
                 // units apart when a rate is moved or compared.
                 d.sdram_rate_mbps = std::get<double>(v);
                 return std::string();
             }),
    {.path = "dsp.clock_mhz",
     .type = KeyType::Integer,
     .default_value = "the identification data's clock, else 300",
     .example = "250",
     .doc = "DSP clock in MHz that the timing model counts cycles with",
     .min = 1,
     .max = 0xFFFF,
     .store =
         [](Description& d, const KeyValue& v) {
             // Kept apart from identification_clock_mhz, so the clock the timing model counts with
             // may differ from the one the identification data reports.
             d.dsp_clock_mhz = static_cast<std::uint16_t>(std::get<std::int64_t>(v));
             return std::string();
         }},
    {.path = "dsp.hung_programs",
     .type = KeyType::StringArray,
     .fault = true,
     .default_value = "[]",
     .example = "[\"csdram.ldr\"]",
     .doc = "program files (by file name) on which the DSP hangs: never signals, never sends",
     .max_items = 64,
     .store =
         [](Description& d, const KeyValue& v) {
             // convert has already refused empty names and more than 64 of them. Whether a program
             // of that name exists is not checked here.
             d.dsp_hung_programs = std::get<std::vector<std::string>>(v);
             return std::string();
         },
     .item = "a file name string such as \"csdram.ldr\""},
    // The resources of the on-board tests and their faults.
    {.path = "internal.stuck_cells",
     .type = KeyType::CellArray,
     .fault = true,
     .default_value = "[]",
     .example = "[{ address = 0x080123, bits = 0x100, stuck_at = 1 }]",
     .doc = "internal memory cells whose bits (all when bits is not given) read stuck at 0 or 1",
     .max = INTERNAL_BLOCK2 + INTERNAL_BLOCK_WORDS - 1,
     .max_items = kMaxStuckCells,
     .store = store_internal_cells},
    {.path = "sdram.stuck_cells",
     .type = KeyType::CellArray,
     .fault = true,
     .default_value = "[]",
     .example = "[{ address = 0x04000800, stuck_at = 0 }]",
     .doc = "SDRAM cells (DSP word addresses) whose bits (all when bits is not given) read stuck at 0 or 1",
     .min = 0x04000000,
     .max = 0x07FFFFFF,
     .max_items = kMaxStuckCells,
     .store =
         [](Description& d, const KeyValue& v) {
             // Only the address window of the key's min and max is enforced. sdram.words is not
             // consulted, because the keys reach their store functions in no order that would
             // guarantee the size is known yet. The list is assigned, since no other key feeds it.
             d.sdram_stuck_cells = std::get<std::vector<StuckCell>>(v);
             return std::string();
         }},
    // The host interface: the rate of each path (MB = 2^20 bytes, as the
    // utility counts), and its faults.
    rate_key("rates.host_port_write", "36", "1000000", "host port writes (KXL_poke, KXL_writeRAM), MB/s",
             store_rate<kHostPortWrite>),
    rate_key("rates.host_port_read", "22", "1000000", "host port reads (KXL_peek, KXL_readRAM), MB/s",
             store_rate<kHostPortRead>),
    rate_key("rates.dpram_write", "42", "1000000", "KXL_writeDPRAM, MB/s", store_rate<kDpramWrite>),
    rate_key("rates.dpram_read", "30", "1000000", "KXL_readDPRAM, MB/s", store_rate<kDpramRead>),
    rate_key("rates.fifo_bus_read", "96", "250",
             "KXL_readFIFO while the DSP feeds the FIFO through its bus interface, MB/s",
             store_rate<kFifoBusRead>),
    rate_key("rates.fifo_bus_write", "104", "250",
             "KXL_writeFIFO while the DSP drains the FIFO through its bus interface, MB/s",
             store_rate<kFifoBusWrite>),
    rate_key("rates.fifo_link_read", "58", "20",
             "KXL_readFIFO while the DSP feeds the FIFO through a link port, MB/s",
             store_rate<kFifoLinkRead>),
    rate_key("rates.fifo_link_write", "62", "20",
             "KXL_writeFIFO while the DSP drains the FIFO through a link port, MB/s",
             store_rate<kFifoLinkWrite>),
    rate_key("rates.message_put", "18", "1000000", "KXL_putMsg, MB/s", store_rate<kMessagePut>),
    rate_key("rates.message_get", "15", "1000000", "KXL_getMsg, MB/s", store_rate<kMessageGet>),
    rate_key("rates.stream", "112", "1000000", "DMA stream into the PC's cyclic buffer, MB/s",
             store_host<&HostInterfaceDescription::stream_rate>),
    {.path = "host_port.stuck_low_address_bits",
     .type = KeyType::Integer,
     .fault = true,
     .default_value = "0",
     .example = "0x1",
     .doc = "mask of DSP word-address bits the host port drives as 0 (0x1: 0x80001 lands on 0x80000)",
     .max = 0xFFFF,
     .store = store_host<&HostInterfaceDescription::host_port_stuck_low_address_bits>},
    {.path = "internal_memory.bad_cells",
     .type = KeyType::IntegerArray,
     .fault = true,
     .default_value = "[]",
     .example = "[0x80005, 0x80011]",
     .doc = "internal memory words that hold nothing: they read 0xFFFFFFFF, from the host and the DSP",
     .max = kU32Max,
     .max_items = 64,
     .store = store_bad_cells},
    {.path = "dpram.dead_words",
     .type = KeyType::IntegerArray,
     .fault = true,
     .default_value = "[]",
     .example = "[8, 20]",
     .doc = "DPRAM words (byte offset / 4) that never answer a read: they read 0xFFFFFFFF",
     .max = DPRAM_WORDS - 1,
     .max_items = 64,
     .store = store_host<&HostInterfaceDescription::dpram_dead_words>},
    {.path = "dpram.flaky_word",
     .type = KeyType::Integer,
     .fault = true,
     .default_value = "not set",
     .example = "20",
     .doc = "a DPRAM word one host read of which misses (reads 0xFFFFFFFF): the one dpram.flaky_read says",
     .max = DPRAM_WORDS - 1,
     .store = store_host<&HostInterfaceDescription::dpram_flaky_word>},
    {.path = "dpram.flaky_read",
     .type = KeyType::Integer,
     .fault = true,
     .default_value = "1",
     .example = "57",
     .doc = "which host read of dpram.flaky_word misses, counted from the board's opening",
     .min = 1,
     .max = kU32Max,
     .store = store_host<&HostInterfaceDescription::dpram_flaky_read>},
    {.path = "host_signal.lose_every",
     .type = KeyType::Integer,
     .fault = true,
     .default_value = "0",
     .example = "100",
     .doc = "every N-th signal the DSP raises towards the PC is lost on the interrupt line (counted from "
            "the board's opening); 0: none",
     .max = kU32Max,
     .store = store_host<&HostInterfaceDescription::host_signal_lose_every>},
    {.path = "stream.capture_mode",
     .type = KeyType::Integer,
     .default_value = "1",
     .example = "2",
     .doc = "the mode KXL_capture reports; 2: the stream runs on its own from the buffer set-up on",
     .min = STREAM_MODE_OWN,
     .max = STREAM_MODE_RUNNING,
     .store = store_host<&HostInterfaceDescription::stream_capture_mode>},
    {.path = "stream.capture_status",
     .type = KeyType::Integer,
     .fault = true,
     .default_value = "0",
     .example = "-6",
     .doc = "KXL_capture returns this status when it is negative",
     .min = kI32Min,
     .store = store_host<&HostInterfaceDescription::stream_capture_status>},
    {.path = "stream.alloc_status",
     .type = KeyType::Integer,
     .fault = true,
     .default_value = "0",
     .example = "-7",
     .doc = "KXL_ctrl(KXLctrl_STREAM_CBUF_ALLOC) returns this status when it is negative",
     .min = kI32Min,
     .store = store_host<&HostInterfaceDescription::stream_alloc_status>},
    {.path = "stream.start_status",
     .type = KeyType::Integer,
     .fault = true,
     .default_value = "0",
     .example = "-8",
     .doc = "KXL_ctrl(KXLctrl_STREAM_CBUF_START) returns this status when it is negative",
     .min = kI32Min,
     .store = store_host<&HostInterfaceDescription::stream_start_status>},
    {.path = "stream.state_status",
     .type = KeyType::Integer,
     .fault = true,
     .default_value = "0",
     .example = "-1",
     .doc = "KXL_ctrl(KXLctrl_STREAM_CBUF_STATE) returns this status when it is negative, once "
            "stream.state_failures_after requests have succeeded",
     .min = kI32Min,
     .store = store_host<&HostInterfaceDescription::stream_state_status>},
    {.path = "stream.state_failures_after",
     .type = KeyType::Integer,
     .fault = true,
     .default_value = "0",
     .example = "3",
     .doc = "state requests that succeed before stream.state_status applies",
     .max = kU32Max,
     .store = store_host<&HostInterfaceDescription::stream_state_failures_after>},
    {.path = "stream.block_numbers_wrap",
     .type = KeyType::Boolean,
     .fault = true,
     .default_value = "true",
     .example = "false",
     .doc = "false: the state names the last block by its running number, beyond the allocated blocks",
     .store = store_host<&HostInterfaceDescription::stream_block_numbers_wrap>},
    {.path = "sdram.stuck_low_address_bits",
     .type = KeyType::Integer,
     .fault = true,
     .default_value = "0",
     .example = "0x200000",
     .doc = "mask of SDRAM word-address bits the SDRAM always sees as 0: the memory repeats itself",
     .max = 0x3FFFFFF,
     .store = store_u32<&Description::sdram_stuck_low_address_bits>},
    {.path = "fft.butterfly_cycles",
     .type = KeyType::Float,
     .fault = true,
     .default_value = "2",
     .example = "2.04609375",
     .doc = "cycles the DSP's FFT unit takes per radix-2 butterfly; more than 2: a slow unit",
     .max = 1000,
     .store =
         [](Description& d, const KeyValue& v) {
             // This Float key sets no least, so its lower limit comes from min, which convert
             // excludes from the range; see the comparison there. The upper limit of 1000 is
             // itself allowed.
             d.fft_butterfly_cycles = std::get<double>(v);
             return std::string();
         }},
    {.path = "fft.stuck_low_result_bits",
     .type = KeyType::Integer,
     .fault = true,
     .default_value = "0",
     .example = "0x400000",
     .doc = "bits of every single-precision value the FFT unit gives that read 0",
     .max = kU32Max,
     .store = store_u32<&Description::fft_stuck_low_result_bits>},
    {.path = "fft.stuck_high_result_bits",
     .type = KeyType::Integer,
     .fault = true,
     .default_value = "0",
     .example = "0x1",
     .doc = "bits of every single-precision value the FFT unit gives that read 1",
     .max = kU32Max,
     .store = store_u32<&Description::fft_stuck_high_result_bits>},
    {.path = "dsp.stuck_low_counter_bits",
     .type = KeyType::Integer,
     .fault = true,
     .default_value = "0",
     .example = "0x4000",
     .doc = "bits of the DSP's cycle counter that always read 0",
     .max = kU32Max,
     .store = store_u32<&Description::dsp_stuck_low_counter_bits>},
    {.path = "links.missing_cables",
     .type = KeyType::StringArray,
     .fault = true,
     .default_value = "[]",
     .example = "[\"1-2\"]",
     .doc = "link pairs whose cable the operator does not fit: nothing crosses",
     .max_items = 3,
     .store = store_cables<&Description::links_missing_cables>,
     .item = kCableItem},
    {.path = "links.noisy_cables",
     .type = KeyType::StringArray,
     .fault = true,
     .default_value = "[]",
     .example = "[\"1-3\"]",
     .doc = "link pairs whose cable flips one bit in every 1000 words it carries",
     .max_items = 3,
     .store = store_cables<&Description::links_noisy_cables>,
     .item = kCableItem},
    {.path = "links.crossed_cables",
     .type = KeyType::StringArray,
     .fault = true,
     .default_value = "[]",
     .example = "[\"2-3\"]",
     .doc = "link pairs whose cable has data lines 0 and 1 crossed",
     .max_items = 3,
     .store = store_cables<&Description::links_crossed_cables>,
     .item = kCableItem},
    {.path = "pld.stuck_low_data_bits",
     .type = KeyType::Integer,
     .fault = true,
     .default_value = "0",
     .example = "0x8",
     .doc = "PLD data lines to the DSP stuck at 0",
     .max = kU32Max,
     .store = store_u32<&Description::pld_stuck_low_data_bits>},
    {.path = "pld.stuck_high_data_bits",
     .type = KeyType::Integer,
     .fault = true,
     .default_value = "0",
     .example = "0x80000000",
     .doc = "PLD data lines to the DSP stuck at 1",
     .max = kU32Max,
     .store = store_u32<&Description::pld_stuck_high_data_bits>},
    // Calls that take a while (not faults): they hold a run still at a point.
    {.path = "driver.display_mode_ms",
     .type = KeyType::Integer,
     .default_value = "0",
     .example = "3000",
     .doc = "KXL_displayMode takes this long, in ms (read from KXLSIM_BOARD at the call, before KXL_init)",
     .max = 600000,
     .store = store_u32<&Description::driver_display_mode_ms>},
    {.path = "driver.close_ms",
     .type = KeyType::Integer,
     .default_value = "0",
     .example = "1000",
     .doc = "KXL_close takes this long, in ms, before the board closes",
     .max = 600000,
     .store = store_u32<&Description::driver_close_ms>},
    {.path = "dsp.load_ms",
     .type = KeyType::Integer,
     .default_value = "0",
     .example = "2000",
     .doc = "KXL_load takes this long, in ms, before it reads the program file",
     .max = 600000,
     .store = store_u32<&Description::dsp_load_ms>},
};

// Values from 0x10000 up are written in hex, the way addresses and masks are usually given, and
// the rest in decimal: 65535 stays 65535 and 65536 becomes 0x10000. The signed comparison also
// keeps negative values in decimal; in hex the stream would print their two's complement, so -5
// would come out as sixteen digits. "0x" is written as text because std::uppercase would turn a
// prefix made by the stream into "0X".
std::string format_int(std::int64_t v) {
    std::ostringstream out;
    if (v >= 0x10000)
        out << "0x" << std::uppercase << std::hex << v;
    else
        out << v;
    return out.str();
}

// The names carry their article because they complete the "must be ..., not ..." messages of
// convert.
std::string_view node_type_name(toml::node_type type) {
    switch (type) {
        case toml::node_type::table:
            return "a table";
        case toml::node_type::array:
            return "an array";
        case toml::node_type::string:
            return "a string";
        case toml::node_type::integer:
            return "an integer";
        case toml::node_type::floating_point:
            return "a floating-point number";
        case toml::node_type::boolean:
            return "a boolean";
        case toml::node_type::date:
            return "a date";
        case toml::node_type::time:
            return "a time";
        case toml::node_type::date_time:
            return "a date-time";
        default:
            return "nothing";
    }
}

// The board's keys, then those the program models added.
std::vector<DescriptionKey>& key_table() {
    // The vector is built on the first call, so keys can be added even while other files' static
    // objects are being initialised; kKeys is constant-initialised and therefore ready by then.
    // The board's keys keep the first std::size(kKeys) places, which add_description_keys relies
    // on.
    static std::vector<DescriptionKey> keys(std::begin(kKeys), std::end(kKeys));
    return keys;
}

// Tables have no list of their own: a table is known when some key's path starts with its name, so
// "dpram.present" makes "dpram" known. Adding a key for a program model thereby makes its table
// known too.
bool known_table(std::string_view name) {
    for (const DescriptionKey& key : key_table())
        if (key.path.substr(0, key.path.find('.')) == name) return true;
    return false;
}

// The line is the one toml++ gives, counted from 1. It is kept apart from the text because
// parse_description orders the problems by it.
struct Problem {
    std::uint32_t line;
    std::string text;
};

// Fills the Description it was given and notes what it could not accept. It works for one walk
// over one text. The Description must outlive it, and after any problem it is only partly filled
// and must not be used.
class Parser {
public:
    explicit Parser(Description& d) : d_(d) {}

    // toml++ keeps a table's entries sorted by key, not in the order of the file, so tables and
    // keys are visited alphabetically. Nothing here or in a store function may therefore depend on
    // which key was written first.
    void walk(const toml::table& root) {
        for (auto&& [table_key, table_node] : root) {
            const std::string table_name(table_key.str());
            if (!known_table(table_name)) {
                // A stray top-level value gets the wording for a key and a [name] section the
                // wording for a table. The contents of an unknown table are skipped, so one
                // misspelt heading gives one problem and not one for each key under it.
                report(table_key.source(),
                       std::string(table_node.is_table() ? "unknown table '" : "unknown key '") + table_name +
                           "'; see docs/simulator.md for the tables and keys");
                continue;
            }
            const toml::table* table = table_node.as_table();
            // Catches a known table's name used as a plain key, such as dpram = 1.
            if (!table) {
                report(table_key.source(),
                       "'" + table_name + "' must be a table, written [" + table_name + "]");
                continue;
            }
            // The path is the table's name and the key's, joined by a dot, to match the form used
            // in the key table. Only one level is walked: a nested table such as [dpram.extra]
            // arrives as the key "dpram.extra" and is reported as unknown, unless a key of that
            // path exists.
            for (auto&& [key, node] : *table)
                entry(table_name + "." + std::string(key.str()), key.source(), node);
        }
        if (data_line_ && clock_line_)
            report_line(std::max(*data_line_, *clock_line_),
                        "'identification.data' and 'identification.clock_mhz' exclude each other; "
                        "keep one (the data's 0x5065 record holds the clock)");
    }

    // The problems are in the order of the walk, not of their lines.
    const std::vector<Problem>& problems() const { return problems_; }

private:
    // Takes one key through look-up, conversion and storing, and gives up at the first step that
    // fails. An unknown key is reported at the key, a bad value at the value, which may start on a
    // different line inside a long array.
    void entry(const std::string& path, const toml::source_region& where, const toml::node& node) {
        const DescriptionKey* key = find_description_key(path);
        if (!key) {
            report(where, "unknown key '" + path + "'; see docs/simulator.md for the keys");
            return;
        }
        std::optional<KeyValue> value = convert(*key, node);
        // convert has already reported why there is no value, so a report here would be a second
        // one for the same mistake.
        if (!value) return;
        // A key without a store function belongs to a program model and is kept under its full
        // path, with the KeyValue alternative its type calls for. The value is moved only on this
        // branch; the other one still needs it for the store function.
        if (!key->store) {
            d_.program_values.insert_or_assign(path, std::move(*value));
        } else if (std::string problem = key->store(d_, *value); !problem.empty()) {
            report(node.source(), problem);
            return;
        }
        // Reached only when the value was accepted. A key that failed already has its own problem
        // and must not also set off the check in walk that the two exclude each other.
        if (path == "identification.data") data_line_ = where.begin.line;
        if (path == "identification.clock_mhz") clock_line_ = where.begin.line;
    }

    // Fixes which alternative a KeyValue holds for each key type, and the store functions depend
    // on it: an Integer gives a 64-bit integer, a Float a double, both integer arrays a vector of
    // 64-bit integers, a StringArray a vector of strings and a CellArray a vector of StuckCell. A
    // type or range mistake is reported before nullopt is returned.
    std::optional<KeyValue> convert(const DescriptionKey& key, const toml::node& node) {
        const std::string name = "'" + std::string(key.path) + "'";
        // Returns nullopt itself so that a case can report and leave in one statement. The example
        // drops the table's name, as the user writes the key under its heading: an integer for
        // dpram.present ends in "must be a boolean (true or false), not an integer; write it like
        // present = false".
        auto wrong_type = [&] {
            report(node.source(), name + " must be " + std::string(key_type_name(key.type)) + ", not " +
                                      std::string(node_type_name(node.type())) + "; write it like " +
                                      std::string(key.path.substr(key.path.find('.') + 1)) + " = " +
                                      std::string(key.example));
            return std::nullopt;
        };

        switch (key.type) {
            case KeyType::Integer:
                if (!node.is_integer()) return wrong_type();
                if (auto v = in_range(node, name, key.min, key.max)) return KeyValue(*v);
                return std::nullopt;
            case KeyType::Boolean:
                if (!node.is_boolean()) return wrong_type();
                return KeyValue(*node.value<bool>());
            case KeyType::Float: {
                // Whole numbers are accepted as well, so a rate may be written as 36 and not only
                // as 36.0.
                if (!node.is_number()) return wrong_type();
                const double v = *node.value<double>();
                // A positive least is an inclusive lower limit, and otherwise min is an exclusive
                // one. The exclusive form lets a key demand "more than 0" without naming a
                // smallest value. The message below words the two cases accordingly, so change
                // both together.
                const bool above_least = key.least > 0 ? v >= key.least : v > static_cast<double>(key.min);
                // The condition is written as the negation of "in range" on purpose of its
                // handling of nan, which TOML allows: every comparison with nan is false, so it is
                // refused here. Written as v < low || v > high it would get through. inf fails the
                // test against max.
                if (!(above_least && v <= static_cast<double>(key.max))) {
                    std::ostringstream out;
                    out << name << " = " << v << " is out of range; give ";
                    if (key.least > 0)
                        out << key.least << " to " << key.max;
                    else
                        out << "more than " << key.min << " and at most " << key.max;
                    report(node.source(), out.str());
                    return std::nullopt;
                }
                return KeyValue(v);
            }
            case KeyType::ByteArray:
            case KeyType::IntegerArray:
            case KeyType::StringArray: {
                const toml::array* array = node.as_array();
                if (!array) return wrong_type();
                // The size is checked before the items, so an array that is far too long gives one
                // message and no conversion work.
                if (array->size() > key.max_items) {
                    report(node.source(), name + " has " + std::to_string(array->size()) +
                                              " elements; give at most " + std::to_string(key.max_items));
                    return std::nullopt;
                }
                // Holds the items of both integer array types, not only bytes; the key's min and
                // max are what tell them apart.
                std::vector<std::int64_t> bytes;
                std::vector<std::string> strings;
                for (std::size_t i = 0; i < array->size(); ++i) {
                    const toml::node& item = *array->get(i);
                    const std::string what = name + "[" + std::to_string(i) + "]";
                    // Items are converted in order and the first bad one ends the key, so a key
                    // adds at most one problem from here. An item is named by its index from 0,
                    // and the report points at the item's own line.
                    if (key.type != KeyType::StringArray) {
                        if (!item.is_integer()) {
                            report(item.source(),
                                   what + " must be an integer" +
                                       (key.type == KeyType::ByteArray ? " (a byte value)" : "") + ", not " +
                                       std::string(node_type_name(item.type())));
                            return std::nullopt;
                        }
                        // The limits apply to each item: a 300 at index 2 of identification.data
                        // exceeds 0xFF and is reported as 'identification.data'[2].
                        auto v = in_range(item, what, key.min, key.max);
                        if (!v) return std::nullopt;
                        bytes.push_back(*v);
                    } else {
                        // The type test must come first, since value() gives an empty optional for
                        // other types and would be dereferenced. An empty string is refused with
                        // the same message. That message is built from the key's item text, so a
                        // StringArray key has to provide one.
                        if (!item.is_string() || item.value<std::string>()->empty()) {
                            report(item.source(), what + " must be " + std::string(key.item));
                            return std::nullopt;
                        }
                        strings.push_back(*item.value<std::string>());
                    }
                }
                if (key.type != KeyType::StringArray) return KeyValue(std::move(bytes));
                return KeyValue(std::move(strings));
            }
            case KeyType::CellArray:
                // The lambda is passed along so that a value that is no array gets the same
                // message as for the other types.
                return convert_cells(key, node, name, wrong_type);
        }
        return std::nullopt;
    }

    // An array of tables { address = A, bits = B, stuck_at = 0 or 1 }; bits
    // may be left out (the whole cell).
    template <class WrongType>
    std::optional<KeyValue> convert_cells(const DescriptionKey& key, const toml::node& node,
                                          const std::string& name, WrongType wrong_type) {
        const toml::array* array = node.as_array();
        if (!array) return wrong_type();
        // As with the plain arrays, the count is settled before any cell is looked at.
        if (array->size() > key.max_items) {
            report(node.source(), name + " has " + std::to_string(array->size()) + " cells; give at most " +
                                      std::to_string(key.max_items));
            return std::nullopt;
        }
        std::vector<StuckCell> cells;
        for (std::size_t i = 0; i < array->size(); ++i) {
            const toml::node& item = *array->get(i);
            const std::string what = name + "[" + std::to_string(i) + "]";
            const toml::table* fields = item.as_table();
            if (!fields) {
                report(item.source(), what + " must be a table such as " +
                                          "{ address = 0x80123, bits = 0x100, stuck_at = 1 }");
                return std::nullopt;
            }
            // bits keeps the default of StuckCell when the field is left out. address and stuck_at
            // need flags of their own, because 0 is a valid value for both and so cannot stand for
            // "not given".
            StuckCell cell;
            bool has_address = false, has_stuck_at = false;
            for (auto&& [field_key, field] : *fields) {
                const std::string field_name(field_key.str());
                const std::string field_what = what + "." + field_name;
                // Shared by the three fields; it names the field in full in its messages, for
                // example 'sdram.stuck_cells'[0].bits.
                auto integer = [&](std::int64_t min, std::int64_t max) -> std::optional<std::int64_t> {
                    if (!field.is_integer()) {
                        report(field.source(), field_what + " must be an integer");
                        return std::nullopt;
                    }
                    return in_range(field, field_what, min, max);
                };
                if (field_name == "address") {
                    // For an array of cells the key's min and max limit the address alone:
                    // 0x04000000 to 0x07FFFFFF for sdram.stuck_cells. The limits of the other two
                    // fields are fixed below.
                    auto v = integer(key.min, key.max);
                    if (!v) return std::nullopt;
                    cell.address = static_cast<std::uint32_t>(*v);
                    has_address = true;
                } else if (field_name == "bits") {
                    // Starts at 1 because a cell with no bits selected would describe no fault at
                    // all.
                    auto v = integer(1, kU32Max);
                    if (!v) return std::nullopt;
                    cell.bits = static_cast<std::uint32_t>(*v);
                } else if (field_name == "stuck_at") {
                    auto v = integer(0, 1);
                    if (!v) return std::nullopt;
                    cell.stuck_at_one = *v == 1;
                    has_stuck_at = true;
                } else {
                    // Ignoring an unknown field would change the meaning of the cell: bit = 4,
                    // misspelt for bits, would leave the default in place and make the whole cell
                    // stuck instead of one bit.
                    report(field_key.source(), "unknown field '" + field_name + "' in " + what +
                                                   "; a cell has address, bits and stuck_at");
                    return std::nullopt;
                }
            }
            // Can only be decided after all fields were seen. When both are missing the message
            // asks for the address first.
            if (!has_address || !has_stuck_at) {
                report(item.source(), what + " needs " + (has_address ? "stuck_at (0 or 1)" : "an address"));
                return std::nullopt;
            }
            cells.push_back(cell);
        }
        return KeyValue(std::move(cells));
    }

    // The integer at `n` when it is in min to max; else reports it and gives nullopt.
    std::optional<std::int64_t> in_range(const toml::node& n, const std::string& what, std::int64_t min,
                                         std::int64_t max) {
        // The caller must have checked that the node is an integer, as the optional is
        // dereferenced without a test. Both limits are allowed values. For
        // dpram.stuck_low_address_bits, 0xFFC passes, and 0x1000 is reported as 4096 with the
        // upper limit 4092, since format_int writes small numbers in decimal.
        const std::int64_t v = *n.value<std::int64_t>();
        if (v < min || v > max) {
            report(n.source(), what + " = " + format_int(v) + " is out of range; give " + format_int(min) +
                                   " to " + format_int(max));
            return std::nullopt;
        }
        return v;
    }

    // Keeps only the line where the region begins, so a value that spans several lines is reported
    // at its first.
    void report(const toml::source_region& where, std::string text) {
        report_line(where.begin.line, std::move(text));
    }
    void report_line(std::uint32_t line, std::string text) { problems_.push_back({line, std::move(text)}); }

    Description& d_;
    std::vector<Problem> problems_;
    // The lines of the two keys that exclude each other, set once such a key has been stored. walk
    // compares them at its end.
    std::optional<std::uint32_t> data_line_;
    std::optional<std::uint32_t> clock_line_;
};

}  // namespace

// The span looks into the vector itself, so it is valid only until the next add_description_keys,
// which may move the keys.
std::span<const DescriptionKey> description_keys() {
    return key_table();
}

// Added keys are sorted by path behind the board's own, which keep the order of kKeys, so the
// result does not depend on the order in which the program models add theirs. The search is
// repeated for each key because an insertion may move the table. Only the DescriptionKey is
// copied, not the texts its string views refer to, so those must live as long as the program uses
// the table. The span passed in must not point into the table.
void add_description_keys(std::span<const DescriptionKey> keys) {
    std::vector<DescriptionKey>& table = key_table();
    for (const DescriptionKey& key : keys)
        table.insert(std::upper_bound(
                         table.begin() + std::size(kKeys), table.end(), key,
                         [](const DescriptionKey& a, const DescriptionKey& b) { return a.path < b.path; }),
                     key);
}

// Searches by the full path, table name included, and gives null for an unknown one. The first
// match wins, so a board key takes precedence over an added key of the same path. The pointer is
// valid until keys are added.
const DescriptionKey* find_description_key(std::string_view path) {
    for (const DescriptionKey& key : key_table())
        if (key.path == path) return &key;
    return nullptr;
}

// Like node_type_name, gives phrases with their article for use after "must be".
std::string_view key_type_name(KeyType type) {
    switch (type) {
        case KeyType::Integer:
            return "an integer";
        case KeyType::Boolean:
            return "a boolean (true or false)";
        case KeyType::Float:
            return "a number";
        case KeyType::ByteArray:
            return "an array of byte values";
        case KeyType::IntegerArray:
            return "an array of integers";
        case KeyType::StringArray:
            return "an array of strings";
        case KeyType::CellArray:
            return "an array of cells";
    }
    return "?";
}

// error is written only when nullopt is returned. An empty text, or one with nothing but comments,
// is valid and gives a Description with its defaults. name serves only to identify the source in
// messages.
std::optional<Description> parse_description(std::string_view text, const std::string& name,
                                             std::string& error) {
    NonAsciiByte non_ascii{};
    // This runs before the TOML parser, so a stray non-ASCII character gets a message that names
    // the byte and its line. Parsing continues on the returned text and not on the original, so
    // later line numbers count the lines of that text.
    const std::optional<std::string> ascii = ascii_description_text(text, non_ascii);
    if (!ascii) {
        std::ostringstream byte;
        // Converted to unsigned so that the stream prints a number; it would print a character
        // type as a character.
        byte << "0x" << std::uppercase << std::hex << static_cast<unsigned>(non_ascii.byte);
        error = "kxlsim: " + name + ":" + std::to_string(non_ascii.line) + ": byte " + byte.str() +
                " is not ASCII; a board description is ASCII text apart from its # comments: "
                "write the value in ASCII or move the text into a comment";
        return std::nullopt;
    }
    toml::table root;
    // Only syntax errors end up here, such as a key defined twice, which TOML forbids. Unknown
    // keys and bad values are valid TOML and are left to Parser.
    try {
        root = toml::parse(*ascii, std::string_view(name));
    } catch (const toml::parse_error& e) {
        error = one_line("kxlsim: " + name + ":" + std::to_string(e.source().begin.line) +
                         ": not valid TOML: " + std::string(e.description()) +
                         "; fix the board description or unset KXLSIM_BOARD");
        return std::nullopt;
    }
    Description d;
    // The parser writes straight into d, so with any problem d is partly filled and is dropped by
    // returning nullopt.
    Parser parser(d);
    parser.walk(root);
    if (!parser.problems().empty()) {
        // Report the first problem in the file.
        const Problem& first =
            *std::min_element(parser.problems().begin(), parser.problems().end(),
                              [](const Problem& a, const Problem& b) { return a.line < b.line; });
        // The text can quote key names from the file, and a quoted TOML key may contain a line
        // break, so the message goes through one_line.
        error = one_line("kxlsim: " + name + ":" + std::to_string(first.line) + ": " + first.text);
        return std::nullopt;
    }
    return d;
}

// Joins reading and parsing; the path is also the name shown in parse errors. The hint about
// KXLSIM_BOARD is added only when the file cannot be read, since the parse errors carry advice of
// their own.
std::optional<Description> read_description(const std::string& path, std::string& error) {
    const std::string hint =
        "; set KXLSIM_BOARD to a readable board description "
        "or unset it for the default board";
    std::string reason;
    // kMaxDescriptionBytes is passed as the limit on what is read, and reason receives the cause
    // that goes into the message when no text comes back.
    const std::optional<std::string> text = read_description_file(path, kMaxDescriptionBytes, reason);
    if (!text) {
        error = "kxlsim: " + path + ": cannot read the board description: " + reason + hint;
        return std::nullopt;
    }
    return parse_description(*text, path, error);
}

}  // namespace kxlsim
