#include "RegWriteRequest.h"

namespace velmora {

RegWriteRequest::RegWriteRequest(const std::u16string& key,
                                 const std::u16string& text)
    : RegWriteRequest(key, std::u16string(), text) {}

RegWriteRequest::RegWriteRequest(const std::u16string& key,
                                 const std::u16string& name,
                                 const std::u16string& text)
    : keyPath(key),
      valueName(name),
      isString(true),
      stringData(text),
      dwordData(0) {}

}  // namespace velmora
