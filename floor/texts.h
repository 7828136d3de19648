// The pages' words, Russian and English, one row a key: the one table of
// every text a page shows (values from the logs and the database apart).
// FLOOR_TEXT(key, Russian, English)
#ifndef FLOOR_TEXTS_H
#define FLOOR_TEXTS_H

// clang-format off
#define FLOOR_TEXTS(T)                                                                              \
    T(product, "ktr620test: участок", "ktr620test: test floor")                                     \
    T(floor, "Участок", "Floor")                                                                    \
    T(stations, "Станции", "Stations")                                                              \
    T(measurements, "Измерения", "Measurements")                                                    \
    T(board, "Плата", "Board")                                                                      \
    T(find, "Найти", "Find")                                                                        \
    T(other_language, "English", "Русский")                                                         \
    T(from, "С", "From")                                                                            \
    T(to, "По", "To")                                                                               \
    T(station, "Станция", "Station")                                                                \
    T(all_stations, "все станции", "every station")                                                 \
    T(serial, "Серийный номер", "Serial")                                                           \
    T(show, "Показать", "Show")                                                                     \
    T(csv, "CSV", "CSV")                                                                            \
    T(no_data, "Нет данных за этот срок.", "Nothing in this range.")                                \
    T(runs, "Прогоны", "Runs")                                                                      \
    T(units, "Платы", "Units")                                                                      \
    T(retests, "Повторные", "Retests")                                                              \
    T(outcome_pass, "пройден", "passed")                                                            \
    T(outcome_fail, "не пройден", "failed")                                                         \
    T(outcome_aborted, "прерван", "aborted")                                                        \
    T(unit_pass, "годна", "passed")                                                                 \
    T(unit_fail, "брак", "failed")                                                                  \
    T(unit_aborted, "прервана", "aborted")                                                          \
    T(runs_per_day, "Прогоны по дням", "Runs per day")                                              \
    T(units_per_day, "Платы по дням первого прогона, по итогу последнего",                          \
      "Units per day of their first run, by their last run")                                        \
    T(yield_per_day, "Выход годных по дням", "Yield per day")                                       \
    T(first_pass_yield, "Выход с первого раза", "First-pass yield")                                 \
    T(final_yield, "Итоговый выход", "Final yield")                                                 \
    T(passed_runs, "Пройдено", "Passed")                                                            \
    T(per_day, "По дням", "Per day")                                                                \
    T(day, "День", "Day")                                                                           \
    T(first_pass, "Годны с первого раза", "First pass")                                             \
    T(final_pass, "Годны в итоге", "Final pass")                                                    \
    T(failure_modes, "Виды отказов (Парето)", "Failure modes (Pareto)")                             \
    T(failure_modes_per_station, "Виды отказов по станциям", "Failure modes per station")           \
    T(failure_modes_note,                                                                           \
      "Каждый непройденный прогон учтён один раз: фаза и вид первой ошибки (числа как #) или "      \
      "измерение вне допуска.",                                                                     \
      "Each run that did not pass counted once: its phase and the kind of its first error (numbers " \
      "as #), or the measurement outside its limits.")                                              \
    T(mode, "Вид отказа", "Failure mode")                                                           \
    T(phase, "Фаза", "Phase")                                                                       \
    T(kind, "Вид", "Kind")                                                                          \
    T(share, "Доля", "Share")                                                                       \
    T(cumulative, "Накопленная доля", "Cumulative")                                                 \
    T(others, "прочие", "others")                                                                   \
    T(latest_runs, "Последние прогоны", "Latest runs")                                              \
    T(refreshes, "Обновляется каждые 10 с.", "Refreshes every 10 s.")                               \
    T(run, "Прогон", "Run")                                                                         \
    T(start, "Начало", "Start")                                                                     \
    T(duration, "Длительность", "Duration")                                                         \
    T(outcome, "Итог", "Outcome")                                                                   \
    T(attempt, "Попытка", "Attempt")                                                                \
    T(failing_phase, "Фаза отказа", "Failing phase")                                                \
    T(first_error, "Первая ошибка", "First error")                                                  \
    T(arrived, "Получен", "Arrived")                                                                \
    T(board_number, "Номер платы (-B)", "Board number (-B)")                                        \
    T(board_runs, "Прогоны платы", "The board's runs")                                              \
    T(identification, "Идентификация по прогонам", "Identification across runs")                   \
    T(identification_note, "Отмечены поля, значение которых менялось от прогона к прогону.",         \
      "A field whose value changed between runs is marked.")                                        \
    T(field, "Поле", "Field")                                                                       \
    T(changed, "менялось", "changed")                                                               \
    T(no_board, "Нет прогонов платы", "No run of the board")                                        \
    T(no_run, "Нет прогона", "No run")                                                              \
    T(no_measurement, "Нет измерения", "No measurement")                                            \
    T(not_found, "Не найдено", "Not found")                                                         \
    T(bad_request, "Неверный запрос", "Bad request")                                                \
    T(downloads, "Файлы", "Downloads")                                                              \
    T(protocol_log, "Протокол (protocol log)", "Protocol log")                                      \
    T(screen_log, "Экранный журнал (screen log)", "Screen log")                                     \
    T(json_record, "Запись JSON", "JSON record")                                                    \
    T(junit_xml, "JUnit XML", "JUnit XML")                                                          \
    T(phases, "Фазы", "Phases")                                                                     \
    T(reason, "Причина", "Reason")                                                                  \
    T(errors, "Ошибки", "Errors")                                                                   \
    T(error_lines, "Строки ошибок", "Error lines")                                                  \
    T(log, "Журнал", "Log")                                                                         \
    T(line, "Строка", "Line")                                                                       \
    T(text, "Текст", "Text")                                                                        \
    T(logs, "Журналы", "Logs")                                                                      \
    T(no_log, "Журнала нет.", "No log.")                                                            \
    T(measurement, "Измерение", "Measurement")                                                      \
    T(value, "Значение", "Value")                                                                   \
    T(units_of, "Ед.", "Units")                                                                     \
    T(lower_limit, "Нижний допуск", "Lower limit")                                                  \
    T(upper_limit, "Верхний допуск", "Upper limit")                                                 \
    T(verdict, "Оценка", "Verdict")                                                                 \
    T(within, "в допуске", "within")                                                                \
    T(outside, "вне допуска", "outside")                                                            \
    T(not_judged, "не оценено", "not judged")                                                       \
    T(not_measured, "не измерено", "not measured")                                                  \
    T(histogram, "Гистограмма", "Histogram")                                                        \
    T(control_chart, "Контрольная карта индивидуальных значений",                                   \
      "Individuals control chart")                                                                  \
    T(control_chart_note,                                                                           \
      "Значения по времени; среднее и ±3σ по всем значениям срока. Красные — вне допуска, "         \
      "оранжевые — вне ±3σ. Каждая точка ведёт к своему прогону.",                                  \
      "Values in time order; mean and ±3σ of every value in the range. Red: outside the limits, "   \
      "orange: outside ±3σ. Each point links to its run.")                                          \
    T(newest_points, "Показаны последние значения:", "The newest values shown:")                    \
    T(of, "из", "of")                                                                               \
    T(capability, "Воспроизводимость процесса", "Capability")                                       \
    T(capability_note,                                                                              \
      "Cp = (верхний − нижний допуск) / 6σ, Cpk — от ближайшего допуска; при одном допуске Cpk "    \
      "от него, Cp не считается.",                                                                  \
      "Cp = (upper − lower limit) / 6σ, Cpk from the nearer limit; with one limit Cpk from that "   \
      "side and no Cp.")                                                                            \
    T(count, "Число", "Count")                                                                      \
    T(mean, "Среднее", "Mean")                                                                      \
    T(sigma, "σ", "σ")                                                                              \
    T(minimum, "Мин.", "Min")                                                                       \
    T(maximum, "Макс.", "Max")                                                                      \
    T(all, "все", "all")                                                                            \
    T(limits, "Допуски", "Limits")                                                                  \
    T(no_limits, "допусков нет", "no limits")                                                       \
    T(last_delivery, "Последняя доставка", "Last delivery")                                         \
    T(last_run_start, "Начало последнего прогона", "Last run's start")                              \
    T(runs_today, "Прогонов сегодня", "Runs today")                                                 \
    T(passed_today, "Пройдено сегодня", "Passed today")                                             \
    T(yield_today, "Выход сегодня", "Yield today")                                                  \
    T(units_today, "Плат сегодня", "Units today")                                                   \
    T(first_pass_today, "Годны с первого раза сегодня", "First pass today")                         \
    T(waiting, "Ждут доставки", "Waiting")                                                          \
    T(state, "Состояние", "State")                                                                  \
    T(reporting, "на связи", "reporting")                                                           \
    T(silent, "молчит", "silent")                                                                   \
    T(silent_note, "Молчит: нет доставок дольше, чем (мин):",                                        \
      "Silent: no delivery for longer than (min):")                                                 \
    T(today_per_station, "Прогоны сегодня по станциям", "Runs today per station")                   \
    T(no_stations, "Ни одна станция ещё не доставила прогон.", "No station has delivered a run yet.") \
    T(measurement_list, "Измерения участка", "The floor's measurements")                            \
    T(cp, "Cp", "Cp")                                                                               \
    T(cpk, "Cpk", "Cpk")                                                                            \
    T(first_run, "Первый прогон", "First run")                                                      \
    T(last_run, "Последний прогон", "Last run")                                                     \
    T(phase_skip, "пропущена", "skipped")                                                           \
    T(phase_not_reached, "не начата", "not reached")                                                \
    T(phase_missing, "нет в журналах", "missing")                                                   \
    T(minutes_short, "мин", "min")                                                                  \
    T(seconds_short, "с", "s")
// clang-format on

#endif
