/*
 * Off Windows, opening the plug-in DLL always fails, with a message that points to running the
 * core directly.
 */
#include "tools/meterctl/frame_target.h"

namespace meterctl {

std::unique_ptr<FrameTarget> OpenPluginDll(const std::string& /*path*/, std::string& error) {
  error = "loading the plug-in DLL needs Windows (or wine); without --plugin the core runs directly";
  return nullptr;
}

}  // namespace meterctl
