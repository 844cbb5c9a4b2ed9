// What the editor shows for a mnemonic or directive word: one line of what
// it does and the forms it is written in, as the language reference gives them.
#pragma once

#include <string_view>

namespace koble {

struct WordHelp {
    std::string_view word;
    std::string_view summary;
    std::string_view forms;
};

// The help for a word as the MnemonicTable spells it (a row's word); null when none.
const WordHelp* HelpOfWord(std::string_view word);

}  // namespace koble
