// Output in blocks: a report is gathered into a buffer and handed to its stream a block at a
// time, so that a report of any size costs a few writes and never more than a block of memory.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <string_view>

namespace grodlin::sysop {

class Output {
 public:
  static constexpr std::size_t blockSize = 1 << 16;

  // Each block goes to sink, or to the stream.
  explicit Output(std::function<void(std::string_view)> sink) : sink_(std::move(sink)) {
    buffer_.reserve(blockSize + 1024);
  }
  explicit Output(std::ostream& out)
      : Output([&out](std::string_view block) { out.write(block.data(), static_cast<std::streamsize>(block.size())); }) {}
  // Flushes what is left; a failure to write it is for flush() called before the end to report.
  ~Output() {
    try {
      flush();
    } catch (...) {
    }
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // The buffer to append to; call done() after each piece (a row, a record).
  std::string& buffer() { return buffer_; }
  void done() {
    if (buffer_.size() >= blockSize) flush();
  }
  Output& operator<<(std::string_view text) {
    buffer_ += text;
    done();
    return *this;
  }
  void flush() {
    if (!buffer_.empty()) sink_(buffer_);
    buffer_.clear();
  }

 private:
  std::function<void(std::string_view)> sink_;
  std::string buffer_;
};

}  // namespace grodlin::sysop
