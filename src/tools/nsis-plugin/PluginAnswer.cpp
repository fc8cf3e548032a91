#include "PluginAnswer.h"

namespace velmora {

PluginAnswer RegisterAnswer(const Outcome& outcome,
                            const RegistrationSettings& settings) {
  const bool notWritten = outcome.result == Outcome::Result::NotWritten;
  return {
      .result = outcome.result == Outcome::Result::Registered || notWritten,
      .error = notWritten || outcome.result == Outcome::Result::TableRefused,
      .lines = LinesWithAdvice(outcome, settings, false)};
}

PluginAnswer UnregisterAnswer(const Outcome& outcome,
                              const RegistrationSettings& settings) {
  return {.result = outcome.result == Outcome::Result::Unregistered,
          .error = outcome.result == Outcome::Result::NotRemoved,
          .lines = LinesWithAdvice(outcome, settings, true)};
}

}  // namespace velmora
