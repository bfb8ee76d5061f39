/*
 * Hands out one shared PortablePlatform, built on the first call and kept until exit.
 */
#include "platform/portable/portable_platform.h"

namespace meter {

Platform& DefaultPlatform() {
  static PortablePlatform platform;
  return platform;
}

}  // namespace meter
