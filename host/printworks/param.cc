#include "host/printworks/param.h"

#include <atomic>

#include "host/printworks/names.h"
#include "host/vcl/exceptions.h"
#include "host/vcl/recent_names.h"

namespace printworks {

namespace {

void CheckName(const std::string& name) {
  if (name.empty()) throw vcl::Exception("Nome de parâmetro vazio.");
  if (name.size() > kMaxParamName) {
    throw vcl::Exception("Nome de parâmetro com mais de 128 caracteres: '" +
                         name.substr(0, 32) + "...'");
  }
}

// Stamps are unique in the process, so that no two forms share one.
uint64_t NextStamp() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

// The choice that `text` selects: its shown text first, else its stored value.
const TnChoice* FindChoice(const std::vector<TnChoice>& choices, const std::string& text) {
  for (const TnChoice& c : choices) {
    if (c.text == text) return &c;
  }
  for (const TnChoice& c : choices) {
    if (c.value == text) return &c;
  }
  return nullptr;
}

}  // namespace

TnpqParamItem::TnpqParamItem(std::string name, std::string caption,
                             std::vector<TnChoice> choices)
    : name_(std::move(name)),
      caption_(std::move(caption)),
      choices_(std::move(choices)),
      control_(choices_.empty() ? std::make_unique<TnFraCtrlND>(this)
                                : std::make_unique<TnFraControle>(this)) {}

void TnFraControle::SetText(const std::string& text) {
  const TnChoice* choice = item_ ? FindChoice(item_->Choices(), text) : nullptr;
  if (choice) {
    text_ = choice->text;
    value_ = choice->value;
  } else {
    text_ = text;
    value_ = text;
  }
}

std::string TnFraControle::TextAfterSetText(const std::string& text) const {
  const TnChoice* choice = item_ ? FindChoice(item_->Choices(), text) : nullptr;
  return choice ? choice->text : text;
}

struct TnpqPowerParam::Index {
  NameMap<size_t> items;    // form items by name -> position in items_
  NameMap<size_t> printed;  // printed values by name -> position in printed_
  // Printed values found by name, for the layouts' items that read them in
  // every band. A printed value keeps its position, and a name once printed
  // is found among the printed values from then on.
  vcl::RecentNames<size_t> recent_printed;
  // A report sets its values in the same order for every line it prints, so
  // the value set after a given one is guessed to be the one set after it
  // the time before; the guess holds when its name is spelled exactly so.
  static constexpr size_t kNone = static_cast<size_t>(-1);
  std::vector<size_t> set_after;  // by position in printed_
  size_t last_set = kNone;
};

TnpqPowerParam::TnpqPowerParam() : index_(std::make_unique<Index>()) {}
TnpqPowerParam::~TnpqPowerParam() = default;

TnpqParamItem& TnpqPowerParam::AddItem(const std::string& name, const std::string& caption,
                                       const std::string& default_text,
                                       std::vector<TnChoice> choices) {
  CheckName(name);
  if (index_->items.count(name)) {
    throw vcl::Exception("Parâmetro repetido no formulário: '" + name + "'");
  }
  items_.push_back(std::make_unique<TnpqParamItem>(name, caption, std::move(choices)));
  index_->items.emplace(name, items_.size() - 1);
  TnpqParamItem& item = *items_.back();
  item.Control().SetText(default_text);
  return item;
}

TnpqParamItem* TnpqPowerParam::FindItem(const std::string& name) const {
  auto it = index_->items.find(std::string_view(name));
  return it == index_->items.end() ? nullptr : items_[it->second].get();
}

void TnpqPowerParam::SetValues(const std::string& name, const std::string& value) {
  Index& index = *index_;
  size_t at = Index::kNone;
  if (index.last_set != Index::kNone) {
    const size_t guess = index.set_after[index.last_set];
    if (guess != Index::kNone && printed_[guess].first == name) at = guess;
  }
  bool changed = false;
  if (at == Index::kNone) {
    CheckName(name);
    auto it = index.printed.find(std::string_view(name));
    if (it == index.printed.end()) {
      printed_.emplace_back(name, std::string());
      stamps_.push_back(0);
      index.set_after.push_back(Index::kNone);
      at = printed_.size() - 1;
      index.printed.emplace(name, at);
      changed = true;
    } else {
      at = it->second;
    }
    if (index.last_set != Index::kNone) index.set_after[index.last_set] = at;
  }
  index.last_set = at;
  auto& slot = printed_[at];
  if (slot.first != name) {
    slot.first = name;  // keep the spelling last written
    changed = true;
  }
  if (slot.second != value) {
    slot.second = value;
    changed = true;
  }
  if (changed) stamps_[at] = NextStamp();
  if (listener_) listener_->OnSetValue(name, value);
}

std::string TnpqPowerParam::GetValues(const std::string& name) const {
  return std::string(ValueView(name));
}

std::string_view TnpqPowerParam::ValueView(std::string_view name) const {
  if (const size_t* slot = index_->recent_printed.Find(name)) return printed_[*slot].second;
  auto printed = index_->printed.find(name);
  if (printed != index_->printed.end()) {
    index_->recent_printed.Remember(name, printed->second);
    return printed_[printed->second].second;
  }
  auto item = index_->items.find(name);
  if (item != index_->items.end()) return items_[item->second]->Control().ValueRef();
  return std::string_view();
}

TnFraControle* TnpqPowerParam::EdFindFieldControl(const std::string& name) const {
  TnpqParamItem* item = FindItem(name);
  return item ? &item->Control() : nullptr;
}

TnFraControle* TnpqPowerParam::EdFindFieldControl(const TnpqParamItem* item) const {
  if (!item) return nullptr;
  for (const auto& own : items_) {
    if (own.get() == item) return &own->Control();
  }
  // An item of another form: look its name up here.
  return EdFindFieldControl(item->Name());
}

}  // namespace printworks
