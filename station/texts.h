// The station's own words on the console, few and in the utility's style
// (its warnings begin "### ПРЕДУПРЕЖДЕНИЕ:", its errors "### ОШИБКА:"),
// held as Windows-1251 bytes as the utility's texts are (messages/text.h)
// and shown through the same console conversion.  The station says
// nothing when all goes well.
#ifndef STATION_TEXTS_H
#define STATION_TEXTS_H

#include "messages/text.h"

namespace station::msg {

// Before the run: the command line, the utility itself.
inline constexpr const char* kOptionValueMissingFormat =
    "\n### ОШИБКА: После опции %s нужно значение (%s ЗНАЧЕНИЕ).\n"_w;
inline constexpr const char* kUtilityNotStartedFormat =
    "\n### ОШИБКА: Не могу запустить программу '%s': %s.\n"_w;

// After the run: the run not kept, and why.
inline constexpr const char* kNotKeptFormat =
    "\n### ПРЕДУПРЕЖДЕНИЕ: Запуск не сохранён в архиве: %s. Файлы '%s' и '%s' остались в текущей папке.\n"_w;
inline constexpr const char* kNoSettingsFormat = "нет файла настроек '%s'"_w;
inline constexpr const char* kBadSettingsFormat = "файл настроек '%s' неверен: %s"_w;
inline constexpr const char* kUnknownSettingFormat =
    "в файле настроек '%s' неизвестный ключ '%s' (строка %d); ключи: archive, station, server, token_file"_w;
inline constexpr const char* kSettingNotTextFormat =
    "в файле настроек '%s' значение '%s' (строка %d) не строка в кавычках"_w;
inline constexpr const char* kNoArchiveFormat = "в файле настроек '%s' не задана папка архива (archive)"_w;
inline constexpr const char* kArchiveMissingFormat = "нет папки архива '%s'"_w;
inline constexpr const char* kArchiveWriteFormat = "не могу записать в папку '%s': %s"_w;
inline constexpr const char* kLogReadFormat = "не могу прочитать файл '%s': %s"_w;

// The delivery to the floor's server.
inline constexpr const char* kWaitingFormat =
    "\n### ПРЕДУПРЕЖДЕНИЕ: Запуски не отправлены на сервер '%s': %s. Ждут отправки в архиве: %d; "
    "они будут отправлены при следующем запуске.\n"_w;
inline constexpr const char* kRejectedFormat =
    "\n### ПРЕДУПРЕЖДЕНИЕ: Сервер '%s' отклонил запуск '%s': %s. Запуск остался в архиве и не будет "
    "отправлен снова.\n"_w;
inline constexpr const char* kNoTokenFormat = "не могу прочитать ключ станции из файла '%s': %s"_w;
inline constexpr const char* kNoTokenFileSet = "в файле настроек не задан файл ключа (token_file)"_w;
inline constexpr const char* kDeliverWithoutServerFormat =
    "\n### ОШИБКА: В файле настроек '%s' не задан сервер (server): отправлять некуда.\n"_w;
inline constexpr const char* kDeliverWithoutSettingsFormat =
    "\n### ОШИБКА: Не могу отправить запуски: %s.\n"_w;

}  // namespace station::msg

#endif
