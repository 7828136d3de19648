#include "record/record.h"

namespace record {

const char* name_of(outcome o) {
    switch (o) {
        case outcome::pass:
            return "PASS";
        case outcome::fail:
            return "FAIL";
        case outcome::aborted:
            break;
    }
    return "ABORTED";
}

const char* name_of(phase_outcome o) {
    switch (o) {
        case phase_outcome::pass:
            return "PASS";
        case phase_outcome::fail:
            return "FAIL";
        case phase_outcome::skip:
            return "SKIP";
        case phase_outcome::not_reached:
            return "NOT_REACHED";
        case phase_outcome::aborted:
            break;
    }
    return "ABORTED";
}

const std::vector<std::string>& phase_names() {
    static const std::vector<std::string> names = {
        "identification",  "configuration", "host_exchange", "host_stream", "interrupts",
        "internal_memory", "sdram",         "fft",           "ext_links",   "pld"};
    return names;
}

const std::vector<measurement_kind>& measurement_names() {
    static const std::vector<measurement_kind> kinds = {
        {"dsp_clock_mhz", "MHz", "identification"},
        {"sdram_size", "words", "configuration"},
        {"host_port_write", "MB/s", "host_exchange"},
        {"host_port_read", "MB/s", "host_exchange"},
        {"dpram_write", "MB/s", "host_exchange"},
        {"dpram_read", "MB/s", "host_exchange"},
        {"fifo_bus_read", "MB/s", "host_exchange"},
        {"fifo_bus_write", "MB/s", "host_exchange"},
        {"fifo_link_read", "MB/s", "host_exchange"},
        {"fifo_link_write", "MB/s", "host_exchange"},
        {"put_msg", "MB/s", "host_exchange"},
        {"get_msg", "MB/s", "host_exchange"},
        {"stream_rate", "MB/s", "host_stream"},
        {"pc_to_dsp_signals", "signals", "interrupts"},
        {"dsp_to_pc_signals", "signals", "interrupts"},
        {"irq", "", "interrupts"},
        {"fft_cycles", "cycles", "fft"},
        {"fft_us", "us", "fft"},
    };
    return kinds;
}

}  // namespace record
