// The queue's JSON form, an array of items: read straight into the queue's
// packed blocks, so loading a large state file never holds its items as
// whole objects.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "model/item_queue.h"
#include "json/json_fields.h"

namespace orv::json_detail {

// Each element is read into one item, which joins the queue when the next
// element begins or the array closes.
class ItemQueueFrame final : public Frame {
 public:
  explicit ItemQueueFrame(ItemQueue& target) : target_(target) {}
  Slot element() override {
    flush();
    return slot_for(pending_.emplace());
  }
  Status close() override {
    flush();
    return ok_status();
  }

 private:
  void flush() {
    if (pending_) target_.push_back(std::move(*pending_));
    pending_.reset();
  }

  ItemQueue& target_;
  std::optional<DownloadItem> pending_;
};

template <>
struct JsonCodec<ItemQueue> {
  static Status read(ItemQueue&, const Scalar& value) { return wrong_type(kExpectArray, value); }
  static Result<FramePtr> open(ItemQueue& out, Container kind) {
    if (kind != Container::array) return wrong_type(kExpectArray, "an object");
    out.clear();
    return FramePtr(std::make_unique<ItemQueueFrame>(out));
  }
  static nlohmann::ordered_json write(const ItemQueue& items) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const DownloadItem& item : items) out.push_back(write_record(item));
    return out;
  }
};

}  // namespace orv::json_detail
