/*
 * Looks up a text by its enum id in a constant table with one row per id and one column per
 * language. The row comes from the id and the column from the language that LanguageManager holds
 * at the moment of the call. Nothing is cached here, so a string fetched before a language change
 * stays in the old language until the caller asks again.
 */
#include "ui/texts/ExtraTexts.h"

#include "ui/texts/LanguageManager.h"

namespace {

// One row of the table. The pointers refer to string literals, which live as long as the program,
// so nothing here is freed.
struct Entry {
  const char* english;
  const char* japanese;
  const char* chinese;
};

// Rows are matched to ExtraTexts::Id by position alone: kUnknown has the value 3, so its text is
// the fourth row. Insert, remove or move a row together with its enumerator. A surplus row does
// not compile, but a missing one leaves null pointers at the end, and building a std::string from
// null is undefined. Marks such as {port}, {path} and {folder} are returned as they stand, so a
// translation must keep them letter for letter for the caller to replace.
constexpr Entry kTexts[ExtraTexts::kCount] = {
    {"Open this page in your browser?", "このページをブラウザで開きますか？", "在浏览器中打开此页面吗？"},
    {"No answer from the camera. Please check it again in a few minutes.",
     "カメラから応答がありません。数分後にもう一度確認してください。", "摄像头没有响应，请几分钟后再检查。"},
    {"There is no firmware information for this camera.", "このカメラのファームウェア情報がありません。",
     "没有此摄像头的固件信息。"},
    {"unknown", "不明", "未知"},
    {"Are you sure you want to delete it?", "削除してもよろしいですか？", "确定要删除吗？"},
    {"This scene arms your home security system. Run it now?",
     "このシーンはホームセキュリティを警戒状態にします。今すぐ実行しますか？", "此场景会布防家庭安防系统。现在运行吗？"},
    {"This scene disarms your home security system whenever it runs, also when a trigger runs it.",
     "このシーンは実行されるたびに（トリガーによる実行を含む）ホームセキュリティを解除します。",
     "此场景每次运行（包括由触发器运行）都会撤防家庭安防系统。"},
    {"The scene of this trigger disarms your home security system whenever the condition is met.",
     "このトリガーのシーンは、条件を満たすたびにホームセキュリティを解除します。",
     "每当条件满足时，此触发器的场景都会撤防家庭安防系统。"},
    {"(device removed)", "（デバイス削除済み）", "（设备已删除）"},
    {"Please choose an arm level", "警戒レベルを選択してください", "请选择布防级别"},
    {"The start time must be earlier than the end time.", "開始時刻は終了時刻より前にしてください。",
     "开始时间必须早于结束时间。"},
    {"Please select at least one day.", "曜日を1つ以上選択してください。", "请至少选择一天。"},
    {"Are you sure to delete this hub?", "このハブを削除してもよろしいですか？", "确定要删除此集线器吗？"},
    {"No UPnP router was found on this network.", "このネットワークにUPnPルーターが見つかりません。",
     "在此网络中未找到UPnP路由器。"},
    {"This opens port {port} of your router to the camera: anyone on the Internet can then reach it. Continue?",
     "ルーターのポート{port}をカメラに開放します。インターネット上の誰でもカメラに接続できるようになります。続けますか？",
     "这将把路由器的端口{port}开放给摄像头：互联网上的任何人都可以访问它。继续吗？"},
    {"Show", "表示", "显示"},
    {"Hide", "隠す", "隐藏"},
    {"The video is expired and removed from our cloud, add more storage time?",
     "この動画は期限切れでクラウドから削除されました。保存期間を追加しますか？", "该视频已过期并已从云端删除，要增加存储时间吗？"},
    {"Plan", "プラン", "套餐"},
    {"More cloud storage", "クラウドストレージを追加", "更多云存储"},
    {"Google Drive", "Google ドライブ", "Google 云端硬盘"},
    {"N/A", "N/A", "N/A"},
    {"Google Drive is not linked to your account yet. Link it in your browser?",
     "Google ドライブはまだアカウントにリンクされていません。ブラウザでリンクしますか？",
     "Google 云端硬盘尚未关联到您的账户。要在浏览器中关联吗？"},
    {"Region", "地域", "区域"},
    {"Switch Mode", "モード切替", "切换模式"},
    {"The video was saved to {path}", "動画を {path} に保存しました", "视频已保存到 {path}"},
    {"No video is playing yet. Please try again when the picture shows.",
     "再生中の映像がまだありません。映像が表示されてからもう一度お試しください。",
     "还没有正在播放的视频。请在画面出现后再试。"},
    {"The video could not be saved: the disk holding {folder} is full.",
     "動画を保存できませんでした：{folder} のディスクがいっぱいです。", "无法保存视频：{folder} 所在的磁盘已满。"},
    {"The video could not be saved: {folder} cannot be written to.",
     "動画を保存できませんでした：{folder} に書き込めません。", "无法保存视频：无法写入 {folder}。"},
    {"The video could not be saved to {folder}.", "動画を {folder} に保存できませんでした。",
     "无法将视频保存到 {folder}。"},
    {"Nothing was saved: the recording ended before a whole picture came.",
     "保存されませんでした：完全な映像が届く前に録画が終了しました。", "未保存任何内容：在收到完整画面之前录制已结束。"},
    {"The video was saved to {path}. It ends where the camera's picture changed (a new size or stream); "
     "tap record again to save what follows.",
     "動画を {path} に保存しました。カメラの映像が変わったところ（サイズまたはストリームの変更）で終わっています。"
     "続きを保存するには、もう一度録画をタップしてください。",
     "视频已保存到 {path}。它在摄像头画面改变（新的尺寸或视频流）之处结束；要保存之后的内容，请再次点击录制。"},
    {"Timelapse cannot be saved. Leave timelapse to save live or recorded video.",
     "タイムラプスは保存できません。タイムラプスを終了して、ライブ映像または録画映像を保存してください。",
     "无法保存延时播放。请退出延时播放后保存实时或录制的视频。"},
};

}  // namespace

std::string ExtraTexts::get(Id id) {
  // kCount is the number of rows and not a text, so it is refused like any id beyond it. The check
  // also covers an integer cast to Id, which would otherwise read outside the table.
  if (id < 0 || id >= kCount) return "";
  const Entry& e = kTexts[id];
  // The first call in a process may create the manager here, which loads the stored language
  // before the choice is made.
  switch (LanguageManager::getInstance()->getLanguage()) {
    case LanguageManager::kJapanese: return e.japanese;
    case LanguageManager::kChinese: return e.chinese;
    // English has no case of its own and is also the fallback for any other value.
    default: return e.english;
  }
}
