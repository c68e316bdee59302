#include "host/services/dialog_module.hpp"

namespace velm {

// alert and confirm go to the dialog's message operation. `message.toString()` makes a call
// without an argument fail at once, as converting nothing to text must. alert waits for nothing
// and swallows its refusal, so the page sees neither a dialog nor an unhandled rejection.
std::string_view dialogPageScript() {
  static constexpr std::string_view script = R"JS((function () {
  'use strict';
  var command = 'plugin:dialog|message';
  function send(args) {
    return window.__VELM_BRIDGE__.invoke(command, args);
  }
  Object.defineProperty(window, 'alert', {
    configurable: true,
    writable: true,
    value: function alert(message) {
      send({ message: message.toString() }).catch(function () {});
    },
  });
  Object.defineProperty(window, 'confirm', {
    configurable: true,
    writable: true,
    value: function confirm(message) {
      try {
        return send({ message: message.toString(), buttons: 'OkCancel' }).then(function (answer) {
          return answer === 'Ok';
        });
      } catch (error) {
        return Promise.reject(error);
      }
    },
  });
})();
)JS";
  return script;
}

}  // namespace velm
