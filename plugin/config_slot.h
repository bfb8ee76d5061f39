#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "meter/meter_state.h"

namespace meter {

// Holds the published MeterConfig: the defaults from the moment it is made,
// then whatever each reload publishes. Frames read it without a lock and
// without waiting; a reload publishes a complete new one in one atomic step.
// An old config is freed only once no frame can still be reading it: a
// publish frees retired configs when it sees no reader inside, otherwise it
// keeps them for a later publish (or the end of the process).
//
// Contract: any number of threads may read; publishes must not overlap (the
// platform's loader serialises attach notifications, which is where they
// happen).
class ConfigSlot {
 public:
  ConfigSlot() : current_(new MeterConfig()) {}
  ConfigSlot(const ConfigSlot&) = delete;
  ConfigSlot& operator=(const ConfigSlot&) = delete;
  ~ConfigSlot();

  class ReadGuard {
   public:
    explicit ReadGuard(const ConfigSlot& slot) : slot_(slot) {
      slot_.readers_.fetch_add(1, std::memory_order_seq_cst);
      config_ = slot_.current_.load(std::memory_order_seq_cst);
    }
    ~ReadGuard() { slot_.readers_.fetch_sub(1, std::memory_order_seq_cst); }
    ReadGuard(const ReadGuard&) = delete;
    ReadGuard& operator=(const ReadGuard&) = delete;
    const MeterConfig& get() const { return *config_; }

   private:
    const ConfigSlot& slot_;
    const MeterConfig* config_ = nullptr;
  };

  // For the publishing side only: the config in force.
  const MeterConfig& Current() const { return *current_.load(std::memory_order_seq_cst); }

  void Publish(std::unique_ptr<MeterConfig> next);

 private:
  mutable std::atomic<uint32_t> readers_{0};
  std::atomic<const MeterConfig*> current_;
  std::vector<const MeterConfig*> retired_;
};

}  // namespace meter
