/*
 * Supplies the Persian wording for texting a customer, listing past messages and starting a call
 * or chat. The texts cover the stages of each action: the composer and its progress, the history
 * with its empty and error states, and the separate reasons a call or a message could not go out.
 */
#pragma once

#include <QString>

// The texts of the customer's chat and SMS tab.
namespace ChatSmsTexts {

inline const QString composerTitle = QStringLiteral("ارسال پیامک به این مشتری");
inline const QString openChat = QStringLiteral("چت با این مشتری");
inline const QString hint = QStringLiteral("متن پیامک را بنویسید...");
inline const QString send = QStringLiteral("ارسال پیامک");
inline const QString sending = QStringLiteral("در حال ارسال...");
inline const QString call = QStringLiteral("تماس");
inline const QString loadError = QStringLiteral("خطا در دریافت سوابق پیامک");
inline const QString retry = QStringLiteral("تلاش مجدد");
inline const QString empty = QStringLiteral("هنوز پیامکی با این مخاطب رد و بدل نشده است");
// Direction is told from the seller's side: outgoing went to the customer, incoming came from him.
inline const QString outgoing = QStringLiteral("ارسالی");
inline const QString incoming = QStringLiteral("دریافتی");
// Delivery state of a single message in the history; sending above is the progress wording of the
// send action itself.
inline const QString statusSent = QStringLiteral("ارسال شد");
inline const QString statusFailed = QStringLiteral("ناموفق");
inline const QString statusPending = QStringLiteral("در حال ارسال");
inline const QString noPhone = QStringLiteral("شماره تماس این مشتری در دسترس نیست");
inline const QString cannotCall = QStringLiteral("امکان باز کردن تماس تلفنی نیست");
inline const QString phoneLookupFailed = QStringLiteral("دریافت شماره تماس ناموفق بود");
inline const QString sent = QStringLiteral("پیامک با موفقیت ارسال شد");
// Asks for a new sign-in, while sendFailed asks for another try. Keep the two apart, since each
// points the user to a different remedy.
inline const QString roomUnavailable = QStringLiteral("امکان ارسال پیامک به این مخاطب نیست — دوباره وارد شوید");
inline const QString sendFailed = QStringLiteral("خطا در ارسال پیامک — دوباره تلاش کنید");

} // namespace ChatSmsTexts
