#pragma once

#include <QString>

// The texts of the chat's list, support and conversation screens. Texts sent to the server
// (the support topics' ids) live with their flows; these are shown only.
namespace ChatViewTexts {
// Room list.
inline const QString roomsTitle = QStringLiteral(u"گفتگوها");
inline const QString noRooms = QStringLiteral(u"گفتگویی وجود ندارد");
inline const QString noLastMessage = QStringLiteral(u"—");
inline const QString nameLoading = QStringLiteral(u"…");
inline const QString noInitial = QStringLiteral(u"؟");
inline const QString connectionFailed = QStringLiteral(u"خطا در اتصال به اینترنت");
inline const QString retry = QStringLiteral(u"تلاش مجدد");
inline const QString searchHint = QStringLiteral(u"جستجوی گفتگو (نام یا متن پیام)…");
inline const QString clearSearch = QStringLiteral(u"پاک کردن جست\u200Cوجو");

// Support.
inline const QString supportTitle = QStringLiteral(u"پشتیبانی");
inline const QString supportHeading = QStringLiteral(u"موضوع گفتگو را انتخاب کنید");
inline const QString supportHint =
    QStringLiteral(u"انتخاب موضوع به تیم پشتیبانی کمک می\u200Cکند سریع\u200Cتر پاسخ دهد.");
inline const QString startChat = QStringLiteral(u"شروع گفتگو");
inline const QString back = QStringLiteral(u"بازگشت");
inline const QString supportFailed = QStringLiteral(u"اتصال به پشتیبانی برقرار نشد");
inline const QString supportPeerName = QStringLiteral(u"پشتیبانی Tessaro");

// Conversation.
inline const QString acceptNewKey = QStringLiteral(u"پذیرفتن کلید جدید");
inline const QString e2eActive = QStringLiteral(u"رمزنگاری انتها به انتها فعال است");
inline const QString wsReconnecting = QStringLiteral(u"در حال اتصال مجدد...");
inline const QString newMessages = QStringLiteral(u"پیام\u200Cهای جدید");
inline const QString attach = QStringLiteral(u"پیوست");
inline const QString composerHint = QStringLiteral(u"پیام خود را بنویسید...");
inline const QString send = QStringLiteral(u"ارسال");
inline const QString sendSms = QStringLiteral(u"ارسال پیامک");
inline const QString smsHistory = QStringLiteral(u"تاریخچه پیامک");
inline const QString smsNote = QStringLiteral(u"متن پیامک برای طرف مقابل ارسال می\u200Cشود (حداکثر ۶۴ کاراکتر)");
inline const QString smsText = QStringLiteral(u"متن پیامک");
inline const QString smsHint = QStringLiteral(u"متن پیامک را بنویسید...");
inline const QString smsSending = QStringLiteral(u"در حال ارسال...");
// An own message's state, read by assistive technology from its mark.
inline const QString messageSending = QStringLiteral(u"در حال ارسال");
inline const QString messageSent = QStringLiteral(u"ارسال شد");
inline const QString messageRead = QStringLiteral(u"خوانده شد");
inline const QString messageNotSent = QStringLiteral(u"ارسال نشد");
// The post's answer was lost and the server could not be asked: it may hold the message.
inline const QString messageOutcomeUnknown = QStringLiteral(u"وضعیت ارسال نامعلوم");
inline const QString sendAgain = QStringLiteral(u"ارسال دوباره");
inline const QString discardMessage = QStringLiteral(u"حذف");
// Asked before a message whose post's answer was lost goes again while the server still shows
// no copy of it: the server may take the first post late.
inline const QString resendAskTitle = QStringLiteral(u"ارسال دوبارهٔ پیام");
inline const QString resendAskMessage =
    QStringLiteral(u"پاسخ سرور برای این پیام نرسید و هنوز در گفتگو دیده نمی\u200Cشود، اما ممکن است سرور آن را "
                   u"گرفته باشد. اگر دوباره ارسال کنید، ممکن است پیام دو بار به طرف مقابل برسد.");
// Asked before a row whose post's answer was lost is given up: the message may still arrive.
inline const QString discardAskTitle = QStringLiteral(u"حذف پیام");
inline const QString discardAskMessage =
    QStringLiteral(u"پاسخ سرور برای این پیام نرسید و ممکن است پیام هنوز به طرف مقابل برسد. حذف، آن را فقط از این "
                   u"گفتگو برمی\u200Cدارد و اگر برسد، دوباره در گفتگو دیده می\u200Cشود.");
inline const QString resendAnyway = QStringLiteral(u"با این حال ارسال شود");
inline const QString resendCancel = QStringLiteral(u"انصراف");
inline const QString imageMessage = QStringLiteral(u"تصویر");
inline const QString imageFilter = QStringLiteral(u"تصویرها (*.png *.jpg *.jpeg *.webp *.gif *.bmp)");
} // namespace ChatViewTexts
