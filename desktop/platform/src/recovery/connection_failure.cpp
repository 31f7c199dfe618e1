/*
 * Gives the Russian sentence shown for each way a page could not be reached. The texts are string
 * literals, so the returned view outlives any caller.
 */
#include "platform/recovery/connection_failure.h"

namespace platform {

std::string_view describe(ConnectionFailure failure) {
    switch (failure) {
    case ConnectionFailure::no_connection:
        return "Не удаётся соединиться с сервером. Проверьте подключение к сети.";
    case ConnectionFailure::untrusted_certificate:
        return "Сертификат сервера не вызывает доверия, поэтому соединение не установлено: "
               "оно было бы небезопасным.";
    case ConnectionFailure::unknown_name:
        return "Сервер с таким именем не найден. Проверьте подключение к сети и адрес сервера.";
    case ConnectionFailure::no_answer:
        return "Сервер не отвечает.";
    }
    // Only a value outside the enum's cases reaches here, giving empty text.
    return "";
}

}  // namespace platform
