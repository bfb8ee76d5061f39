#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "meter/meter_update.h"
#include "plugin/meter_state.h"

namespace meter {

// Holds the published MeterConfig, with the frame update chosen for it.
// Frames read it without a lock and without waiting; a reload publishes a
// complete new one in one atomic step. An old config is freed only once no
// frame can still be reading it: a publish frees retired configs when it
// sees no reader inside, otherwise it keeps them for a later publish (or the
// end of the process).
//
// Contract: any number of threads may read; publishes must not overlap (the
// platform's loader serialises attach notifications, which is where they
// happen).
class ConfigSlot {
 public:
  ConfigSlot() = default;
  ConfigSlot(const ConfigSlot&) = delete;
  ConfigSlot& operator=(const ConfigSlot&) = delete;
  ~ConfigSlot();

 private:
  // Never changed once published, so the chosen update stays valid.
  struct Published {
    MeterConfig config;
    FrameUpdate update = &UpdateMeter;
  };

 public:
  class ReadGuard {
   public:
    explicit ReadGuard(const ConfigSlot& slot) : slot_(slot) {
      slot_.readers_.fetch_add(1, std::memory_order_seq_cst);
      published_ = slot_.current_.load(std::memory_order_seq_cst);
    }
    ~ReadGuard() { slot_.readers_.fetch_sub(1, std::memory_order_seq_cst); }
    ReadGuard(const ReadGuard&) = delete;
    ReadGuard& operator=(const ReadGuard&) = delete;
    // Null before the first publish.
    const MeterConfig* get() const { return published_ != nullptr ? &published_->config : nullptr; }
    // ChooseFrameUpdate(*get()); only while get() is not null.
    FrameUpdate update() const { return published_->update; }

   private:
    const ConfigSlot& slot_;
    const Published* published_ = nullptr;
  };

  // For the publishing side only: the config in force (null before the first
  // publish).
  const MeterConfig* Current() const {
    const Published* published = current_.load(std::memory_order_seq_cst);
    return published != nullptr ? &published->config : nullptr;
  }

  void Publish(std::unique_ptr<MeterConfig> next);

 private:
  mutable std::atomic<uint32_t> readers_{0};
  std::atomic<const Published*> current_{nullptr};
  std::vector<const Published*> retired_;
};

}  // namespace meter
