/*
 * Writes output whole or not at all through WholeFileWriter. WriteWholeFile handles bytes already
 * in memory. WithOutput lets a command write either to out or, with -o, to a stream whose buffer
 * passes 64 KiB blocks to the writer, committing only after the command succeeded and every block
 * was written.
 */
#include "tools/meterctl/output_file.h"

#include <array>
#include <memory>
#include <streambuf>
#include <string>

#include "tools/meterctl/report.h"
#include "tools/meterctl/system.h"

namespace meterctl {
namespace {

// Hands what a stream writes to a WholeFileWriter in blocks, and keeps the
// first failure's reason.
class WholeFileBuffer : public std::streambuf {
 public:
  explicit WholeFileBuffer(WholeFileWriter& writer) : writer_(writer) {
    setp(block_.data(), block_.data() + block_.size());
  }

  const std::string& error() const { return error_; }

 protected:
  // Called when the block is full. It drains the block, then stores c as the first character of
  // the fresh one. A failed drain returns eof, which sets the stream's badbit.
  int overflow(int c) override {
    if (!Drain()) return traits_type::eof();
    if (c != traits_type::eof()) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return Drain() ? 0 : -1; }

 private:
  bool Drain() {
    const std::string_view pending(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    // The block is reset before the error check, so after a first failure later data is discarded
    // and only the first reason is kept.
    setp(block_.data(), block_.data() + block_.size());
    if (!error_.empty()) return false;
    return writer_.Write(pending, error_);
  }

  WholeFileWriter& writer_;
  std::array<char, 1 << 16> block_{};
  std::string error_;
};

}  // namespace

bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string& error) {
  const std::unique_ptr<WholeFileWriter> writer = StartWholeFile(path, error);
  return writer != nullptr && writer->Write(bytes, error) && writer->Commit(error);
}

int WithOutput(const Arguments& args, std::ostream& out, std::ostream& err,
               const std::function<int(std::ostream&)>& write) {
  const std::optional<std::string> path = args.Value("-o");
  if (!path) return write(out);
  std::string error;
  const std::unique_ptr<WholeFileWriter> writer = StartWholeFile(*path, error);
  if (writer == nullptr) return Fail(err, error);
  WholeFileBuffer buffer(*writer);
  std::ostream file(&buffer);
  const int status = write(file);
  // A status of 2 or more means the command already reported its failure; the file is then left
  // uncommitted.
  if (status >= 2) return status;
  file.flush();
  // The writer's own reason is preferred; the generic message covers a stream that failed without
  // one.
  if (!file) return Fail(err, buffer.error().empty() ? "cannot write " + *path : buffer.error());
  if (!writer->Commit(error)) return Fail(err, error);
  return status;
}

}  // namespace meterctl
