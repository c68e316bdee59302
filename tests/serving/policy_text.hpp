// Reading a policy header back into directives, for comparing policies whose directive order may vary.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace velm::testing {

using Directives = std::map<std::string, std::vector<std::string>>;

inline Directives directivesOf(const std::string& header) {
  Directives directives;
  std::stringstream pieces(header);
  std::string piece;
  while (std::getline(pieces, piece, ';')) {
    std::stringstream words(piece);
    std::string name;
    words >> name;
    std::vector<std::string> sources;
    for (std::string word; words >> word;) sources.push_back(word);
    directives[name] = sources;
  }
  return directives;
}

}  // namespace velm::testing
