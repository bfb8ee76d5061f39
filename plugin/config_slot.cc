#include "plugin/config_slot.h"

namespace meter {

ConfigSlot::~ConfigSlot() {
  delete current_.load();
  for (const Published* published : retired_) delete published;
}

void ConfigSlot::Publish(std::unique_ptr<MeterConfig> next) {
  auto published = std::make_unique<Published>();
  published->config = std::move(*next);
  published->update = ChooseFrameUpdate(published->config);
  const Published* old = current_.exchange(published.release(), std::memory_order_seq_cst);
  if (old != nullptr) retired_.push_back(old);
  // A reader that enters after the exchange sees the new config; if none is
  // inside now, none can hold a retired one.
  if (readers_.load(std::memory_order_seq_cst) == 0) {
    for (const Published* retired : retired_) delete retired;
    retired_.clear();
  }
}

}  // namespace meter
