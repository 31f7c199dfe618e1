#pragma once
// Every text the platform shows the user, in one place. The product speaks
// Russian.
#include <string>
#include <string_view>

#include "failures.h"

namespace platform::texts {

// The platform's own page for a page that cannot be reached.
inline constexpr std::string_view no_connection_heading = "Нет связи с сервером";
inline constexpr std::string_view tries_by_itself = "Новая попытка будет сделана автоматически.";
inline constexpr std::string_view try_again = "Повторить";
// One or two sentences.
std::string_view connection_failure(ConnectionFailure failure);

// Notices about the page.
inline constexpr std::string_view page_unresponsive = "Страница не отвечает.";
inline constexpr std::string_view wait = "Подождать";
inline constexpr std::string_view reload = "Перезагрузить";
inline constexpr std::string_view page_stopped = "Страница перестала работать.";
inline constexpr std::string_view refresh = "Обновить";

// Notices about downloads.
std::string file_saved(std::string_view name, std::string_view folder);
inline constexpr std::string_view open_folder = "Открыть папку";
std::string another_download(std::string_view name);
inline constexpr std::string_view allow = "Разрешить";
inline constexpr std::string_view deny = "Запретить";
std::string file_not_saved(std::string_view name);
// One sentence; `folder` is the download folder.
std::string save_failure(SaveFailure failure, std::string_view folder);

// Why a second start ended: the first one of `product` holds the session's
// instance and does not answer.
std::string already_running(std::string_view product);

// Told on the standard error stream when pages run without their sandbox.
inline constexpr std::string_view no_sandbox =
    "Песочница веб-содержимого недоступна: система не даёт создать пространства имён, "
    "страницы работают без неё.";

}  // namespace platform::texts
