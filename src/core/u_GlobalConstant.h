#pragma once
#include <QString>
#include <array>

// The subsystem name every audit row carries.
inline const QString LogSubsystem = QStringLiteral("Таврель");

// Payment kinds by CASHTYPE.
inline const std::array<QString, 3> CashTypeNames = {QStringLiteral("Наличные"), QStringLiteral("Карточка"),
                                                     QStringLiteral("Фишки")};

// The cash desk's reserved chip code, counted in money and hidden from chip lists.
inline constexpr int ReservedChipCode = 777;
