#pragma once
#include <functional>

// The cash desk's client operations that the client card's "Финансы" bar and its
// "Новая карточка" run on the current client. The cash desk sets them when it starts;
// until then each does nothing.
struct ClientCashActions
{
    std::function<void()> chipBuy;     // "Купить фишки"
    std::function<void()> chipSell;    // "Продать фишки"
    std::function<void()> creditPlus;  // "Выдать кредит"
    std::function<void()> creditMinus; // "Вернуть кредит"
    std::function<void()> debetPut;    // "Начислить компенсацию"
    std::function<void()> debetMinus;  // "Выплатить компенсацию"
    std::function<void()> ccardAdd;    // "Новая карточка"
};
inline ClientCashActions clientCashActions;
