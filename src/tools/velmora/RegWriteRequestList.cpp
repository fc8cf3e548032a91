#include "RegWriteRequestList.h"

#include <stdexcept>
#include <utility>

namespace velmora {

RegWriteRequestList::RegWriteRequestList(std::size_t limit) : capacity(limit) {}

RegWriteRequestList::~RegWriteRequestList() { ReleaseAll(); }

void RegWriteRequestList::Append(std::unique_ptr<RegWriteRequest> request) {
  if (requests.size() >= capacity) {
    throw std::length_error("list<T> too long");
  }
  requests.push_back(std::move(request));
}

void RegWriteRequestList::ReleaseAll() { requests.clear(); }

}  // namespace velmora
