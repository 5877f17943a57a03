/*
 * Shows the call journal in one grid that switches between two models: this desk's calls, read by
 * screens, and the room's calls, held as one table. Changes of the filters restart a short timer,
 * whose end calls readCalls; that either sets the desk model's filter or asks the journal for the
 * room's calls. An output of the desk's calls goes from prepareOutput through outputCallsRead and
 * a builder thread to outputTableBuilt, which runs the waiting action; the room's output uses the
 * table already shown. Answers from the journal are matched by request number, where 0 means that
 * none is awaited. Widgets and members are changed on the GUI thread alone.
 */
#include "CallJournalWindow.h"

#include "AccessibleFactory.h"
#include "AccessibleWindow.h"
#include "CallJournal.h"
#include "CallJournalModel.h"
#include "CallJournalTable.h"
#include "GridColumnsModel.h"
#include "OutputProgressWindow.h"
#include "ReportActions.h"
#include "ResultCopy.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The first is the pause after the last filter change before a reading starts, the second the
// interval at which the room's calls are read again, both in milliseconds.
constexpr int ReadDelayMs = 150;
constexpr int RoomReadMs = 5000;

} // namespace

CallJournalWindow::CallJournalWindow(CallJournal* journal, OutputProgressWindow* progressWindow,
                                     ReportSaveDialog* saveDialog, Hooks hooks, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_journal(journal)
    , m_hooks(std::move(hooks)) {
    installAccessibleFactory<CallJournalWindow, AccessibleWindow>();
    setObjectName(QStringLiteral("CallJournalForm"));
    setWindowTitle(QStringLiteral("Журнал звонков"));
    setProperty("helpContext", HelpTopic);
    resize(760, 420);
    // Has to come before the outputs and connections below, which use the grid, the buttons and
    // the model it creates.
    buildControls();

    // The table parameter is bound to the member m_table or m_roomTable, and the lambdas capture
    // that member by reference. Each output therefore takes the table that is current when it
    // starts, although both members are still null here. Passing a temporary or a local pointer
    // instead would leave the lambdas with a dangling reference. The description and layout are
    // statics and outlive the window.
    const auto makeOutput = [&](const DirectoryDescription& description,
                                const TextReportLayout& layout,
                                const std::shared_ptr<const ResultCopy>& table) {
        OutputSources sources;
        sources.selection = [&table]() -> SelectionPtr { return table; };
        sources.counterCaption = [&table] {
            // Before the first output there is no table yet, and the counter then reads 0.
            return QString::number(table ? table->recordCount() : 0);
        };
        sources.gridFields = [&description] { return description.gridColumnOrder; };
        sources.textReportLayout = &layout;
        return new ReportActions(description, this, m_grid, progressWindow, saveDialog,
                                 std::move(sources), this);
    };
    m_output =
        makeOutput(CallJournalTable::description(), CallJournalTable::textReportLayout(), m_table);
    m_roomOutput = makeOutput(CallJournalTable::roomDescription(),
                              CallJournalTable::roomTextReportLayout(), m_roomTable);
    connect(m_ansiButton, &QPushButton::clicked, this, [this] {
        startOutput([](ReportActions* output) { output->writeTextReport(TextCodePage::Ansi); });
    });
    connect(m_oemButton, &QPushButton::clicked, this, [this] {
        startOutput([](ReportActions* output) { output->writeTextReport(TextCodePage::Oem); });
    });
    connect(m_copyButton, &QPushButton::clicked, this,
            [this] { startOutput([](ReportActions* output) { output->copyToClipboard(); }); });
    connect(m_helpButton, &QPushButton::clicked, this, [this] {
        if (m_hooks.showHelp)
            m_hooks.showHelp(HelpTopic);
    });

    // Starting a running single-shot timer begins its wait anew, so five keys typed 100 ms apart
    // give one reading, 150 ms after the last.
    m_readTimer.setSingleShot(true);
    m_readTimer.setInterval(ReadDelayMs);
    connect(&m_readTimer, &QTimer::timeout, this, &CallJournalWindow::readCalls);
    connect(m_model, &CallJournalModel::readingShown, this, &CallJournalWindow::showReading);
    connect(m_model, &CallJournalModel::totalChanged, this, &CallJournalWindow::showCount);
    // This one signal brings the answers to both the room's requests and the output's;
    // outputCallsRead tells them apart.
    connect(m_journal, &CallJournal::callsRead, this, &CallJournalWindow::outputCallsRead);
    // Connected after buildControls has given the controls their first values, so that filling
    // them starts no reading.
    connect(m_numberFilter, &QLineEdit::textChanged, &m_readTimer, qOverload<>(&QTimer::start));
    connect(m_dayFilterBox, &QCheckBox::toggled, this, [this](bool on) {
        m_dayFilter->setEnabled(on);
        m_readTimer.start();
    });
    connect(m_dayFilter, &QDateEdit::dateChanged, &m_readTimer, qOverload<>(&QTimer::start));
    connect(m_scopeBox, &QComboBox::currentIndexChanged, &m_readTimer, qOverload<>(&QTimer::start));
    m_roomTimer.setInterval(RoomReadMs);
    connect(&m_roomTimer, &QTimer::timeout, this, [this] {
        // The timer keeps running once started, so hidden windows and the desk's own view are
        // passed over here. A reading already waiting is left alone, since starting its timer
        // again would put it off.
        if (isVisible() && roomChosen() && !m_readTimer.isActive())
            m_readTimer.start();
    });
    connect(m_grid, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { searchAgain(index.row()); });
}

CallJournalWindow::~CallJournalWindow() {
    // The builder's code uses this window to post its result, and a QThread must not be destroyed
    // while it runs, so closing can wait here for a large table to be finished.
    if (m_tableBuilder)
        m_tableBuilder->wait(); // what it posts to this window is dropped with it
}

void CallJournalWindow::buildControls() {
    m_numberFilter = new QLineEdit(this);
    m_numberFilter->setObjectName(QStringLiteral("NumberFilterEdit"));
    m_numberFilter->setPlaceholderText(QStringLiteral("часть номера"));
    m_numberFilter->setAccessibleName(QStringLiteral("Номер содержит"));
    m_numberFilter->setClearButtonEnabled(true);
    auto* numberLabel = new QLabel(QStringLiteral("&Номер:"), this);
    numberLabel->setBuddy(m_numberFilter);
    m_dayFilterBox = new QCheckBox(QStringLiteral("За &день:"), this);
    m_dayFilterBox->setObjectName(QStringLiteral("DayFilterBox"));
    m_dayFilter = new QDateEdit(QDate::currentDate(), this);
    m_dayFilter->setObjectName(QStringLiteral("DayFilterEdit"));
    m_dayFilter->setCalendarPopup(true);
    m_dayFilter->setDisplayFormat(CallJournalTable::locale().dateFormat(QLocale::ShortFormat));
    m_dayFilter->setEnabled(false);
    m_dayFilter->setAccessibleName(QStringLiteral("День"));
    m_scopeBox = new QComboBox(this);
    m_scopeBox->setObjectName(QStringLiteral("DeskScopeBox"));
    // roomChosen relies on this order: index 0 is this desk, index 1 all desks.
    m_scopeBox->addItems({QStringLiteral("этот пульт"), QStringLiteral("все пульты")});
    m_scopeBox->setAccessibleName(QStringLiteral("Звонки пультов"));
    m_scopeBox->hide(); // until the journal has a server
    m_countLabel = new QLabel(this);
    m_countLabel->setObjectName(QStringLiteral("JournalCountLabel"));

    auto* filters = new QHBoxLayout;
    filters->addWidget(numberLabel);
    filters->addWidget(m_numberFilter, 1);
    filters->addSpacing(12);
    filters->addWidget(m_dayFilterBox);
    filters->addWidget(m_dayFilter);
    filters->addSpacing(12);
    filters->addWidget(m_scopeBox);
    filters->addStretch();
    filters->addWidget(m_countLabel);

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("CallJournalGrid"));
    m_grid->setAccessibleName(QStringLiteral("Звонки"));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // The desk's model is the one the grid starts with; the room's is filled and put into the grid
    // only when the first answer for the room arrives.
    m_model = new CallJournalModel(m_journal, this);
    m_grid->setModel(m_model);
    m_roomModel = new GridColumnsModel(CallJournalTable::roomDescription(), this);

    m_ansiButton = new QPushButton(QStringLiteral("Запись в файл в кодировке &ANSI..."), this);
    m_ansiButton->setObjectName(QStringLiteral("JournalAnsiButton"));
    m_oemButton = new QPushButton(QStringLiteral("Запись в файл в кодировке &OEM..."), this);
    m_oemButton->setObjectName(QStringLiteral("JournalOemButton"));
    m_copyButton = new QPushButton(QStringLiteral("&Копировать журнал"), this);
    m_copyButton->setObjectName(QStringLiteral("JournalCopyButton"));
    m_helpButton = new QPushButton(QStringLiteral("Справка"), this);
    m_helpButton->setObjectName(QStringLiteral("JournalHelpButton"));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {m_ansiButton, m_oemButton, m_copyButton}) {
        // The accessible name leaves out the mnemonic mark. text() returns a copy, so the button
        // keeps its own "&" and its shortcut.
        button->setAccessibleName(button->text().remove(QLatin1Char('&')));
        button->setEnabled(false); // until there is a call to write
        buttons->addWidget(button);
    }
    buttons->addStretch();
    buttons->addWidget(m_helpButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
}

// Spaces around the typed number are dropped. With the box unticked the day is a null date,
// whatever the disabled date field still shows.
CallFilter CallJournalWindow::currentFilter() const {
    return {m_numberFilter->text().trimmed(),
            m_dayFilterBox->isChecked() ? m_dayFilter->date() : QDate()};
}

bool CallJournalWindow::roomChosen() const {
    return m_journal->hasServer() && m_scopeBox->currentIndex() == 1;
}

// Every showing reads again, at once and without the delay. The server is also checked here rather
// than in the constructor, so the choice of desks appears at the next showing after the journal
// has got one.
void CallJournalWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_scopeBox->setVisible(m_journal->hasServer());
    if (m_journal->hasServer())
        m_roomTimer.start();
    readCalls();
}

void CallJournalWindow::readCalls() {
    // A direct call from showEvent can come while the timer is waiting; without the stop the same
    // reading would be made twice.
    m_readTimer.stop();
    if (roomChosen()) {
        // Overwriting the number makes the answer to an earlier room request unknown, so it is
        // dropped. The grid keeps its present model and rows until the new answer comes.
        m_roomRequest = m_journal->requestRoomCalls(currentFilter());
        return;
    }
    // Forgets a room request still on its way; its late answer would otherwise switch the grid
    // back to the room's calls.
    m_roomRequest = 0;
    if (m_roomShown) {
        m_roomShown = false;
        m_grid->setModel(m_model);
    }
    m_model->setFilter(currentFilter());
}

// Replaces the whole room table with the new answer. On an error only the label changes, and the
// rows of the previous reading stay in the grid.
void CallJournalWindow::roomCallsRead(const QList<CallRecord>& calls, const QString& errorText) {
    if (!errorText.isEmpty()) {
        m_countLabel->setText(QStringLiteral("Журнал не прочитан: ") + errorText);
        return;
    }
    // Taken before the new table goes into the model, so that a repeated reading can return to the
    // same row. On the switch from the desk's view the old index belongs to the other model, so
    // the first row is used.
    const int currentRow = m_roomShown ? m_grid->currentIndex().row() : 0;
    // An output still walking the room's earlier calls holds its own snapshot of them.
    m_roomTable = CallJournalTable::tableOf(calls, true);
    m_roomModel->setSelection(m_roomTable);
    if (!m_roomShown) {
        m_roomShown = true;
        m_grid->setModel(m_roomModel);
    }
    if (!m_roomWidthsSet) {
        m_roomWidthsSet = true;
        setColumnWidths(CallJournalTable::roomDescription().resultColumns);
    }
    // The new table may be shorter: row 7 of an answer with 5 calls becomes row 4, and -1, meaning
    // no current row, becomes 0. An empty answer has to be left out, because std::clamp needs an
    // upper bound not below the lower one.
    if (!calls.isEmpty())
        m_grid->setCurrentIndex(
            m_roomModel->index(std::clamp(currentRow, 0, int(calls.size()) - 1), 0));
    for (QPushButton* button : {m_ansiButton, m_oemButton, m_copyButton})
        button->setEnabled(!calls.isEmpty());
    m_countLabel->setText(QStringLiteral("Звонков: ") +
                          CallJournalTable::locale().toString(qint64(calls.size())));
    emit callsShown();
}

// The last column is left out because the header stretches it. For a declared length of 20 and an
// average character of 7 pixels the width is 7 * 22 = 154 pixels, unless the title needs more.
void CallJournalWindow::setColumnWidths(const QList<ResultColumn>& columns) {
    QHeaderView* header = m_grid->horizontalHeader();
    for (int column = 0; column + 1 < columns.size(); ++column)
        // The field's width, and never less than its whole title.
        m_grid->setColumnWidth(column, std::max(m_grid->fontMetrics().averageCharWidth() *
                                                    (columns[column].declaredLength + 2),
                                                header->sectionSizeHint(column)));
}

void CallJournalWindow::startOutput(std::function<void(ReportActions*)> write) {
    if (m_roomShown)
        write(m_roomOutput); // the room's calls are read already, as one snapshot
    else
        prepareOutput([this, write] { write(m_output); });
}

void CallJournalWindow::showReading(const QString& errorText) {
    if (m_roomShown)
        return;         // a reading of this desk's calls that the room's view replaced
    if (!m_widthsSet) { // later readings keep the widths the operator has set
        m_widthsSet = true;
        setColumnWidths(CallJournalTable::description().resultColumns);
    }
    // Gives the keyboard a row to start from, but leaves a row that is still current where it is.
    if (m_model->rowCount() > 0 && !m_grid->currentIndex().isValid())
        m_grid->setCurrentIndex(m_model->index(0, 0));
    // Kept in a member because showCount also runs when a call is inserted; the error then stays
    // in the label until a reading succeeds.
    m_readError = errorText;
    showCount();
    emit callsShown();
}

void CallJournalWindow::showCount() {
    if (m_roomShown)
        return;
    // total() is -1 before the first reading, so a first reading that fails counts as 0 and leaves
    // the output buttons disabled.
    const qint64 total = std::max<qint64>(m_model->total(), 0);
    for (QPushButton* button : {m_ansiButton, m_oemButton, m_copyButton})
        button->setEnabled(total > 0);
    m_countLabel->setText(m_readError.isEmpty()
                              ? QStringLiteral("Звонков: ") +
                                    CallJournalTable::locale().toString(total)
                              : QStringLiteral("Журнал не прочитан: ") + m_readError);
}

// Only one action can wait. If the operator chooses a report and then a copy while the calls are
// being read or laid out, the copy replaces the report and the calls are not asked for twice. An
// empty action is allowed: outputPrepared is then the only result.
void CallJournalWindow::prepareOutput(std::function<void()> then) {
    m_outputThen = std::move(then);
    if (m_outputRequest != 0 || (m_tableBuilder && m_tableBuilder->isRunning()))
        return; // one on its way already: it ends with the output chosen last
    // Uses the filter last given to the model, not the fields, which may already hold text whose
    // reading is still waiting for the timer.
    m_outputRequest = m_journal->requestCalls(m_model->filter());
}

void CallJournalWindow::outputCallsRead(quint64 request, const QList<CallRecord>& calls,
                                        const QString& errorText) {
    if (request != 0 && request == m_roomRequest) {
        m_roomRequest = 0;
        roomCallsRead(calls, errorText);
        return;
    }
    // Neither the awaited room answer nor the awaited output, such as a room answer that a newer
    // request has replaced.
    if (request != m_outputRequest)
        return;
    // Cleared before the error is looked at, so that after a failed reading the next press of a
    // button can ask again. The action of the failed output is not run.
    m_outputRequest = 0;
    if (!errorText.isEmpty()) {
        m_countLabel->setText(QStringLiteral("Журнал не прочитан: ") + errorText);
        return;
    }
    // A journal of a million calls takes seconds to lay out as a table: not on this thread.
    if (m_tableBuilder)
        m_tableBuilder->wait(); // ended already: nothing is built while a read is on its way
    // The thread gets its own copy of the list. It hands the finished table over through a queued
    // call, so m_table is replaced on the GUI thread and never while an output is being started
    // there.
    m_tableBuilder.reset(QThread::create([this, calls] {
        std::shared_ptr<const ResultCopy> table = CallJournalTable::tableOf(calls);
        QMetaObject::invokeMethod(
            this, [this, table] { outputTableBuilt(table); }, Qt::QueuedConnection);
    }));
    m_tableBuilder->start();
}

// The table has to be in place before the signal and the action, since the output started by the
// action takes its calls from m_table.
void CallJournalWindow::outputTableBuilt(std::shared_ptr<const ResultCopy> table) {
    // A report or copy still walking an earlier table holds its own snapshot of it.
    m_table = std::move(table);
    emit outputPrepared();
    // The member is emptied before the action runs, so an action that calls prepareOutput again
    // can store its successor without losing it.
    if (const auto then = std::exchange(m_outputThen, nullptr))
        then();
}

// Serves both the double click and Enter. In the room's view the range check also turns away -1,
// the row of an invalid index, and the number is found by field name because the desk column
// shifts it. In the desk's view a row whose screen is not read yet has no call, and nothing is
// searched.
void CallJournalWindow::searchAgain(int row) {
    if (m_roomShown) {
        if (m_roomTable && row >= 0 && row < m_roomTable->recordCount() && m_hooks.searchNumber)
            m_hooks.searchNumber(m_roomTable->value(
                row,
                CallJournalTable::roomDescription().resultColumnIndex(QStringLiteral("number"))));
        return;
    }
    const CallRecord* call = m_model->callAt(row);
    if (!call || !m_hooks.searchNumber)
        return;
    m_hooks.searchNumber(call->number);
}

void CallJournalWindow::keyPressEvent(QKeyEvent* event) {
    // Without a help hook F1 goes on to the base class like other keys.
    if (event->key() == Qt::Key_F1 && m_hooks.showHelp) {
        m_hooks.showHelp(HelpTopic);
        return;
    }
    // The focus test keeps Enter pressed in a filter field from starting a search for the grid's
    // current call.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_grid->hasFocus()) {
        searchAgain(m_grid->currentIndex().row());
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
