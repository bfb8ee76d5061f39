#include "plugin/config_slot.h"

namespace meter {

ConfigSlot::~ConfigSlot() {
  delete current_.load();
  for (const MeterConfig* config : retired_) delete config;
}

void ConfigSlot::Publish(std::unique_ptr<MeterConfig> next) {
  retired_.reserve(retired_.size() + 1);  // so that nothing below can fail once exchanged
  const MeterConfig* old = current_.exchange(next.release(), std::memory_order_seq_cst);
  retired_.push_back(old);
  // A reader that enters after the exchange sees the new config; if none is
  // inside now, none can hold a retired one.
  if (readers_.load(std::memory_order_seq_cst) == 0) {
    for (const MeterConfig* retired : retired_) delete retired;
    retired_.clear();
  }
}

}  // namespace meter
