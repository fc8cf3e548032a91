#include "InnoResult.h"

namespace velmora {

VelmoraInnoResult InnoResultOf(Outcome::Result result) {
  switch (result) {
    case Outcome::Result::Registered:
      return kVelmoraInnoRegistered;
    case Outcome::Result::NotWritten:
      return kVelmoraInnoNotWritten;
    case Outcome::Result::Refused:
      return kVelmoraInnoRefused;
    case Outcome::Result::TooLong:
      return kVelmoraInnoTooLong;
    case Outcome::Result::TableRefused:
      return kVelmoraInnoTableRefused;
    case Outcome::Result::Unregistered:
      return kVelmoraInnoUnregistered;
    case Outcome::Result::NotRegistered:
      return kVelmoraInnoNotRegistered;
    case Outcome::Result::LeftAlone:
      return kVelmoraInnoLeftAlone;
    case Outcome::Result::NotRemoved:
      return kVelmoraInnoNotRemoved;
  }
  return kVelmoraInnoOutOfMemory;
}

}  // namespace velmora
