// Output in blocks: a report is gathered into a buffer and handed to its stream a block at a
// time, so that a report of any size costs a few writes and never more than a block of memory.
#pragma once

#include <cstring>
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
      : Output(
            [&out](std::string_view block) { out.write(block.data(), static_cast<std::streamsize>(block.size())); }) {}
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

// One line of a report built in place and handed to the output in one piece: a row costs one
// append instead of one per column. A line holds up to 2,048 bytes, more than any row of a
// record (two money sums of 309 digits and five quoted texts); the rest would be cut.
class Line {
 public:
  static constexpr std::size_t capacity = 2048;

  void put(std::string_view text) {
    std::size_t n = text.size() < capacity - size_ ? text.size() : capacity - size_;
    if (n <= 16) {  // most columns: a copy in line beats a call
      for (std::size_t i = 0; i < n; ++i) data_[size_ + i] = text[i];
    } else {
      std::memcpy(data_ + size_, text.data(), n);
    }
    size_ += n;
  }
  void put(char ch) { put(std::string_view(&ch, 1)); }
  void pad(std::size_t n) {
    if (n > capacity - size_) n = capacity - size_;
    std::memset(data_ + size_, ' ', n);
    size_ += n;
  }
  // The text cut to width columns (one byte, one column), and padded to them.
  void column(std::string_view text, std::size_t width, bool right = false) {
    if (text.size() > width) text = text.substr(0, width);
    if (right) pad(width - text.size());
    put(text);
    if (!right) pad(width - text.size());
  }
  std::string_view text() const { return std::string_view(data_, size_); }

 private:
  char data_[capacity];
  std::size_t size_ = 0;
};

}  // namespace grodlin::sysop
