/*
 * Turns a counterparty key into a stable picture and paints it. The key is normalised and hashed
 * to one index, and that index picks both the icon name from a fixed table and the hue from a
 * shorter one, so keys that share an index look identical. The widget resolves icon and colour
 * once, at construction, and its paint handler works from those stored values. Changing the
 * normalisation, the hash, either table or the icon count would give existing counterparties
 * different pictures.
 */
#include "shared/widgets/counterparty_avatar.h"

#include "shared/theme/color_math.h"
#include "shared/widgets/kit_accessibility.h"

#include <QCryptographicHash>
#include <QPainter>

#include <array>
#include <cmath>

namespace {

// The avatar icons: business and money first, then buildings, people, trades, farming,
// food, health, education, transport, leisure, devices and the household; all outlined.
// The order and the length are part of every counterparty's picture: never reorder.
constexpr std::array<const char *, kCounterpartyAvatarIconCount> kIcons = {
    "storefront_outlined",
    "store_outlined",
    "shopping_bag_outlined",
    "shopping_cart_outlined",
    "local_mall_outlined",
    "receipt_long_outlined",
    "payments_outlined",
    "account_balance_wallet_outlined",
    "account_balance_outlined",
    "credit_card_outlined",
    "savings_outlined",
    "monetization_on_outlined",
    "attach_money_outlined",
    "currency_exchange_outlined",
    "trending_up_outlined",
    "inventory_2_outlined",
    "inventory_outlined",
    "warehouse_outlined",
    "factory_outlined",
    "business_outlined",
    "apartment_outlined",
    "home_work_outlined",
    "cottage_outlined",
    "handshake_outlined",
    "groups_outlined",
    "group_outlined",
    "person_outline",
    "person_outlined",
    "face_outlined",
    "sentiment_satisfied_alt_outlined",
    "engineering_outlined",
    "construction_outlined",
    "handyman_outlined",
    "build_outlined",
    "precision_manufacturing_outlined",
    "agriculture_outlined",
    "eco_outlined",
    "local_florist_outlined",
    "restaurant_outlined",
    "coffee_outlined",
    "bakery_dining_outlined",
    "fastfood_outlined",
    "local_pizza_outlined",
    "ramen_dining_outlined",
    "icecream_outlined",
    "liquor_outlined",
    "local_bar_outlined",
    "medical_services_outlined",
    "local_hospital_outlined",
    "medication_outlined",
    "school_outlined",
    "menu_book_outlined",
    "directions_car_outlined",
    "two_wheeler_outlined",
    "local_shipping_outlined",
    "flight_outlined",
    "train_outlined",
    "directions_bus_outlined",
    "pedal_bike_outlined",
    "fitness_center_outlined",
    "sports_soccer_outlined",
    "music_note_outlined",
    "palette_outlined",
    "brush_outlined",
    "photo_camera_outlined",
    "phone_android_outlined",
    "laptop_outlined",
    "watch_outlined",
    "chair_outlined",
    "weekend_outlined",
    "kitchen_outlined",
    "lightbulb_outlined",
    "electrical_services_outlined",
    "water_drop_outlined",
    "ac_unit_outlined",
    "wifi_outlined",
    // 76 onwards: further shops, trades and pastimes of the same set.
    "local_grocery_store_outlined",
    "local_cafe_outlined",
    "local_dining_outlined",
    "local_gas_station_outlined",
    "local_laundry_service_outlined",
    "local_pharmacy_outlined",
    "local_library_outlined",
    "local_post_office_outlined",
    "local_car_wash_outlined",
    "local_convenience_store_outlined",
    "local_atm_outlined",
    "local_offer_outlined",
    "local_printshop_outlined",
    "local_activity_outlined",
    "local_airport_outlined",
    "local_taxi_outlined",
    "local_parking_outlined",
    "local_hotel_outlined",
    "local_see_outlined",
    "local_movies_outlined",
    "local_play_outlined",
    "shopping_basket_outlined",
    "sell_outlined",
    "price_check_outlined",
    "price_change_outlined",
    "request_quote_outlined",
    "point_of_sale_outlined",
    "qr_code_2_outlined",
    "receipt_outlined",
    "discount_outlined",
    "loyalty_outlined",
    "wallet_outlined",
    "redeem_outlined",
    "card_giftcard_outlined",
    "card_membership_outlined",
    "account_tree_outlined",
    "analytics_outlined",
    "insights_outlined",
    "leaderboard_outlined",
    "pie_chart_outlined",
    "bar_chart_outlined",
    "show_chart_outlined",
    "query_stats_outlined",
    "paid_outlined",
    "euro_outlined",
    "work_outlined",
    "work_history_outlined",
    "badge_outlined",
    "business_center_outlined",
    "corporate_fare_outlined",
    "domain_outlined",
    "location_city_outlined",
    "store_mall_directory_outlined",
    "house_outlined",
    "villa_outlined",
    "cabin_outlined",
    "holiday_village_outlined",
    "gite_outlined",
    "foundation_outlined",
    "roofing_outlined",
    "carpenter_outlined",
    "plumbing_outlined",
    "hardware_outlined",
    "imagesearch_roller_outlined",
    "format_paint_outlined",
    "cleaning_services_outlined",
    "dry_cleaning_outlined",
    "iron_outlined",
    "checkroom_outlined",
    "content_cut_outlined",
    "spa_outlined",
    "self_improvement_outlined",
    "pets_outlined",
    "cruelty_free_outlined",
    "park_outlined",
    "forest_outlined",
    "grass_outlined",
    "yard_outlined",
    "nature_outlined",
    "local_fire_department_outlined",
    "set_meal_outlined",
    "lunch_dining_outlined",
    "dinner_dining_outlined",
    "brunch_dining_outlined",
    "breakfast_dining_outlined",
    "cake_outlined",
    "cookie_outlined",
    "egg_outlined",
    "emoji_food_beverage_outlined",
    "wine_bar_outlined",
    "sports_bar_outlined",
    "nightlife_outlined",
    "celebration_outlined",
    "local_drink_outlined",
    "blender_outlined",
    "microwave_outlined",
    "coffee_maker_outlined",
    "outdoor_grill_outlined",
    "soup_kitchen_outlined",
    "vaccines_outlined",
    "healing_outlined",
    "monitor_heart_outlined",
    "psychology_outlined",
    "science_outlined",
    "biotech_outlined",
    "calculate_outlined",
    "architecture_outlined",
    "design_services_outlined",
    "draw_outlined",
    "edit_note_outlined",
    "history_edu_outlined",
    "auto_stories_outlined",
    "library_books_outlined",
    "import_contacts_outlined",
    "sports_basketball_outlined",
    "sports_tennis_outlined",
    "sports_volleyball_outlined",
    "sports_esports_outlined",
    "sports_motorsports_outlined",
    "pool_outlined",
    "hiking_outlined",
    "kayaking_outlined",
};

// Hues in degrees, taken by avatar index modulo 24. The order is as fixed as that of the icons,
// since moving an entry recolours the counterparties that land on it. Every value stays below 360,
// which keeps fromHsl within its six sectors.
constexpr std::array<int, 24> kHues = {210, 195, 225, 180, 240, 165, 255, 150, 270, 135, 285, 120,
                                       300, 105, 315, 90,  330, 75,  345, 60,  15,  45,  30,  0};

// HSL to an opaque colour, each channel rounded to the nearest of 0..255.
QColor fromHsl(qreal hueDegrees, qreal saturation, qreal lightness) {
    // Chroma is the spread between the strongest and weakest channel, widest at lightness 0.5. For
    // hue 210, saturation 0.52 and lightness 0.42 it is 0.84 × 0.52 = 0.4368.
    const qreal chroma = (1 - std::abs(2 * lightness - 1)) * saturation;
    const qreal h = hueDegrees / 60.0;
    // The middle channel rises and falls once over every two 60-degree sectors. Hue 210 gives h =
    // 3.5, a remainder of 1.5 and so half the chroma, 0.2184.
    const qreal x = chroma * (1 - std::abs(std::fmod(h, 2.0) - 1));
    qreal r = 0, g = 0, b = 0;
    // Each 60-degree sector decides which channel takes the full chroma, which takes x and which
    // stays at zero. Hue 210 falls in the fourth: green gets x and blue gets the chroma.
    if (h < 1) {
        r = chroma;
        g = x;
    } else if (h < 2) {
        r = x;
        g = chroma;
    } else if (h < 3) {
        g = chroma;
        b = x;
    } else if (h < 4) {
        g = x;
        b = chroma;
    } else if (h < 5) {
        r = x;
        b = chroma;
    } else {
        r = chroma;
        b = x;
    }
    // Adding the same amount to the three channels brings the colour to the wanted lightness. In
    // the example m is 0.2016, which ends as the colour (51, 107, 163).
    const qreal m = lightness - chroma / 2;
    // Rounds instead of truncating, and the clamp keeps floating-point error from pushing a
    // channel outside what QColor accepts.
    auto channel = [m](qreal v) { return qBound(0, int(std::lround((v + m) * 255)), 255); };
    return QColor(channel(r), channel(g), channel(b));
}

} // namespace

int counterpartyAvatarIndex(const QString &key) {
    // Trimming and lower-casing come before the hash, so " Acme " and "acme" get the same picture.
    // Inner spaces still count.
    const QString t = key.trimmed().toLower();
    // A blank key skips the hash and takes entry 0, which also means the first hue, 210.
    if (t.isEmpty()) return 0;
    // MD5 serves here as a fixed, well-spread function that gives the same bytes on every
    // platform; Qt's qHash would not do, because its results may differ between runs and Qt
    // versions.
    const QByteArray digest = QCryptographicHash::hash(t.toUtf8(), QCryptographicHash::Md5);
    quint32 h = 0;
    // The cast to quint8 matters because plain char is signed on some platforms, where bytes from
    // 128 up would otherwise be added as negative numbers. The multiplication may wrap at 32 bits
    // without harm: the mask keeps the low 31 bits, which the wrap leaves intact.
    for (const char c : digest) h = (h * 31 + quint8(c)) & 0x7FFFFFFFu;
    return int(h % kCounterpartyAvatarIconCount);
}

QString counterpartyAvatarIconName(int index) {
    // Clamps first, so at() is not reached with an index outside the table: -1 yields the first
    // name and 500 the last.
    return QString::fromLatin1(kIcons.at(size_t(qBound(0, index, kCounterpartyAvatarIconCount - 1))));
}

AppIcon counterpartyAvatarIcon(const QString &key) {
    return AppIcon::named(counterpartyAvatarIconName(counterpartyAvatarIndex(key)));
}

QColor counterpartyAvatarColor(const QString &key) {
    // The hue follows from the same index as the icon, so colour adds no further variety: there
    // are at most 198 distinct pictures. Index 30, for example, takes hue entry 6, which is 255.
    // Saturation and lightness are fixed, so avatars differ in hue alone.
    return fromHsl(kHues[size_t(counterpartyAvatarIndex(key) % int(kHues.size()))], 0.52, 0.42);
}

CounterpartyAvatar::CounterpartyAvatar(const QString &counterpartyKey, qreal radius, QWidget *parent)
    : QWidget(parent), m_key(counterpartyKey), m_radius(radius), m_icon(counterpartyAvatarIcon(counterpartyKey)),
      m_color(counterpartyAvatarColor(counterpartyKey)) {
    setAttribute(Qt::WA_TranslucentBackground);
    // sizeHint reads m_radius, which the initialiser list has already set.
    setFixedSize(sizeHint());
    // The counterparty's name beside it says who it is.
    KitAccessibility::setDecorative(this);
}

QSize CounterpartyAvatar::sizeHint() const {
    // Rounds up so that a fractional diameter is not cut off: a radius of 18.3 needs 36.6 and gets
    // a 37-pixel square.
    const int d = qCeil(2 * m_radius);
    return QSize(d, d);
}

void CounterpartyAvatar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half the pen width, because the pen straddles the outline. With radius 20 the
    // ellipse runs from 0.75 to 39.25 and the border's outer edge touches 0 and 40.
    const QRectF circle(0.75, 0.75, 2 * m_radius - 1.5, 2 * m_radius - 1.5);
    QLinearGradient gradient(QPointF(2 * m_radius, 0), QPointF(0, 2 * m_radius));
    gradient.setColorAt(0, withOpacity(m_color, 0.22));
    gradient.setColorAt(1, withOpacity(m_color, 0.08));
    p.setBrush(gradient);
    p.setPen(QPen(withOpacity(m_color, 0.35), 1.5));
    p.drawEllipse(circle);
    paintIcon(p, QRectF(0, 0, 2 * m_radius, 2 * m_radius), m_icon, 0.95 * m_radius, m_color, layoutDirection());
}
