// Base of data assets: named, read-only data loaded from assets/ (modes, weapons, clips,
// animator controllers). One instance per name and App, shared by everyone who loads it.
#pragma once

#include <string>

namespace hf::engine {

struct TypeInfo;

class DataAsset {
 public:
  virtual ~DataAsset() = default;
  const std::string& name() const { return name_; }
  const TypeInfo* typeInfo() const { return typeInfo_; }

 private:
  friend class Resources;
  friend class TypeRegistry;
  std::string name_;
  const TypeInfo* typeInfo_ = nullptr;
};

}  // namespace hf::engine
