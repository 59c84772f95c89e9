/*
 * Returns one of a few fixed texts in the language that LanguageManager currently reports, with
 * English for any language without its own column.
 */
#include "ui/ExtraTexts.h"

#include "ui/LanguageManager.h"

namespace {

struct Entry {
  const char* english;
  const char* japanese;
  const char* chinese;
};

// Rows must stay in the order of the Id enum, which indexes them: kUnknown is 3 and takes the
// fourth row.
constexpr Entry kTexts[ExtraTexts::kCount] = {
    {"Open this page in your browser?", "このページをブラウザで開きますか？", "在浏览器中打开此页面吗？"},
    {"No answer from the camera. Please check it again in a few minutes.",
     "カメラから応答がありません。数分後にもう一度確認してください。", "摄像头没有响应，请几分钟后再检查。"},
    {"There is no firmware information for this camera.", "このカメラのファームウェア情報がありません。",
     "没有此摄像头的固件信息。"},
    {"unknown", "不明", "未知"},
};

}  // namespace

std::string ExtraTexts::get(Id id) {
  if (id < 0 || id >= kCount) return "";
  const Entry& e = kTexts[id];
  switch (LanguageManager::getInstance()->getLanguage()) {
    case LanguageManager::kJapanese: return e.japanese;
    case LanguageManager::kChinese: return e.chinese;
    default: return e.english;
  }
}
