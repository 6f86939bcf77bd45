// The game's Korean texts.
#include "language.h"

const char* const GAME_TITLE = "Torivel";
const char* const GAME_SUBTITLE = "그림을 보고 알맞은 이름을 골라 보세요.";
const char* const PAPER_BASIS = "이름대기(언어 인출) 훈련 \u00b7 관련 연구를 참고했습니다";
const char* const LICENSE_TEXT =
    "Torivel 안내\n"
    "\n"
    "연구 힌트\n"
    "- 그림을 보고 이름을 대는 능력(이름대기)은 언어 인출 기능을 보여 주는 대표적인 영역입니다.\n"
    "- 이름이 얼른 떠오르지 않는 경험은 나이가 들며 흔하지만, 꾸준히 떠올리는 연습이 도움이 됩니다.\n"
    "- 단계가 오르면 비슷한 무리의 이름들 사이에서 고르게 되어 더 정확한 인출이 필요합니다.\n"
    "\n"
    "조작 방법\n"
    "- 가운데 그림을 천천히 보세요.\n"
    "- 아래 보기 중에서 그림의 이름을 골라 누르세요.\n"
    "- 방향키로 옮기고 스페이스로 고를 수도 있습니다.\n"
    "- ESC를 누르면 처음 화면으로 돌아갑니다.\n"
    "\n"
    "\n"
    "이 게임은 인지 훈련을 돕는 도구이며, 치매를 진단하거나 치료하지 않습니다.\n"
    "특정 기관의 검사나 프로그램과는 관련이 없습니다.\n"
    "자세한 참고 연구는 함께 들어 있는 RESEARCH_BASIS.md 에 적어 두었습니다.\n";

const TextTable TRANSLATIONS = {
    {"press_space", "화면을 눌러 시작하세요"},
    {"controls", "그림을 보고 알맞은 이름을 골라 보세요."},
    {"level", "단계"},
    {"question", "문항"},
    {"score", "점수"},
    {"study_hint", "연구 힌트"},
    {"paper_basis", PAPER_BASIS},
    {"pick_answer", "이 그림의 이름은 무엇일까요?"},
    {"study_now", "먼저 이름을 익혀 보세요."},
    {"study_continue", "다 보셨으면 화면을 누르거나 스페이스를 누르세요."},
    {"correct", "맞았습니다."},
    {"wrong", "그림을 다시 한 번 보세요."},
    {"complete", "단계를 마쳤습니다."},
    {"all_complete", "모든 단계를 마쳤습니다."},
    {"next_level", "화면을 누르면 다음 단계로 갑니다."},
    {"menu", "화면을 누르면 처음 화면으로 돌아갑니다."},
    {"press_i", "I: 게임 안내"},
    {"license_title", "게임 안내"},
    {"press_esc", "ESC 또는 화면 터치로 처음 화면으로 돌아갑니다."},
};

static std::string lookup(const TextTable& table, const std::string& key) {
    for (const auto& [k, v] : table)
        if (k == key) return v;
    return key;
}

std::string text_of(const std::string& key) { return lookup(TRANSLATIONS, key); }

std::string LanguageManager::get_text(const std::string& key) const { return lookup(table, key); }
