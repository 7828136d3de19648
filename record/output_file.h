// An output file put in place whole: written under a temporary name in the
// same folder and renamed over its own name only when complete, so that a
// full disk, a write that fails or a run stopped half way leaves the
// previous file as it was, never a file cut short.
#ifndef RECORD_OUTPUT_FILE_H
#define RECORD_OUTPUT_FILE_H

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace record {

class OutputFile {
public:
    // Creates the temporary file beside `path`.  Throws std::runtime_error
    // naming `path` and what to do when it cannot be created.
    explicit OutputFile(std::filesystem::path path);
    // A file never put in place: its temporary file is removed.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::ostream& stream() { return out_; }
    const std::filesystem::path& path() const { return path_; }

    // Whether every write so far succeeded.
    bool good() const { return static_cast<bool>(out_); }
    // Flushes and closes the temporary file and renames it over `path`.
    // Throws std::runtime_error naming `path`, what failed and that the
    // previous file is left as it was; the temporary file is removed.
    void put_in_place();
    // The message for writes that failed (good() false), to be taken at
    // once: names `path`, the reason (errno of the failed write), and that
    // the previous file is left as it was.
    std::string failure() const;

private:
    std::filesystem::path path_, temporary_;
    std::ofstream out_;
    int error_ = 0;  // errno of the first write that failed
    bool placed_ = false;
};

// Whether `input` and `output` are one file, however named (a link,
// another spelling of the path); false when either does not exist.
bool same_file(const std::filesystem::path& input, const std::filesystem::path& output);

}  // namespace record

#endif
