#include "platform/platform.h"

namespace meter {

std::string_view DescribeReadFailure(ReadFailure failure) {
  switch (failure) {
    case ReadFailure::kNone: return "read";
    case ReadFailure::kNotFound: return "no such file";
    case ReadFailure::kNotAFile: return "it is a folder";
    case ReadFailure::kDenied: return "access denied";
    case ReadFailure::kChanged: return "the file changed while it was read; try again";
    case ReadFailure::kTooSlow: return "the file took too long to read";
    case ReadFailure::kFailed: return "the read failed";
  }
  return "the read failed";
}

}  // namespace meter
