// RegWriteRequestList: the ordered requests of one set request. The list owns
// every request from the moment Append accepts it.
#pragma once

#include <cstddef>
#include <list>
#include <memory>

#include "RegWriteRequest.h"

namespace velmora {

class RegWriteRequestList {
 public:
  using Requests = std::list<std::unique_ptr<RegWriteRequest>>;

  // The most requests a list holds: 2^30 - 1.
  static constexpr std::size_t kMaxRequests = 0x3FFFFFFF;
  static_assert(kMaxRequests == (std::size_t{1} << 30) - 1);

  // An empty list that holds at most limit requests; every list of the
  // library holds kMaxRequests, and tests lower it to reach the limit.
  explicit RegWriteRequestList(std::size_t limit = kMaxRequests);
  // Frees any request still held.
  ~RegWriteRequestList();

  RegWriteRequestList(const RegWriteRequestList&) = delete;
  RegWriteRequestList& operator=(const RegWriteRequestList&) = delete;

  // Makes request the last one. A list at its capacity throws
  // std::length_error("list<T> too long"); then, as when memory runs out, the
  // list is unchanged and the request is freed.
  void Append(std::unique_ptr<RegWriteRequest> request);

  // Deletes every request and leaves the list empty.
  void ReleaseAll();

  // The requests, first to last.
  const Requests& All() const { return requests; }
  std::size_t Count() const { return requests.size(); }

 private:
  std::size_t capacity;
  Requests requests;
};

}  // namespace velmora
