// A native page: the engine builds these components as native views and lays them out with
// flexbox; no web engine is involved.
document.addStyleSheet(
    '.card { margin: 12px; padding: 16px; background-color: #ffffff; border-radius: 12px; }' +
    '.row { flex-direction: row; margin-top: 12px; }' +
    '.cell { flex: 1; height: 60px; margin-right: 8px; }' +
    '.list { flex: 1; background-color: #ffffff; }' +
    '.item { flex-direction: row; align-items: center; height: 48px; padding-left: 16px;' +
    ' border-bottom: 1px solid #e0e0e0; }' +
    '.header { height: 36px; justify-content: center; padding-left: 16px;' +
    ' background-image: linear-gradient(to right, #3c9d9b, #52b69a); }' +
    '.items { flex: 1; margin-top: 8px; background-color: #ffffff; }' +
    '.title-row { height: 32px; justify-content: center; padding-left: 16px; background-color: #3c9d9b; }' +
    '.entry-row { flex-direction: row; align-items: center; height: 56px; padding-left: 16px;' +
    ' border-bottom: 1px solid #e0e0e0; }' +
    '.swatch { width: 32px; height: 32px; border-radius: 16px; margin-right: 12px; }');

page.onStart(function () {
    var body = document.createElement('body', { style: 'background-color: #f5f5f5' });
    var card = document.createElement('view', { id: 'card', 'class': 'card' });
    var row = document.createElement('view', { 'class': 'row' });
    var colours = ['#e94b3c', '#f2a541', '#3c9d9b'];
    colours.forEach(function (colour, index) {
        var cell = document.createElement('view', {
            id: 'cell' + index, 'class': 'cell', 'data-colour': colour, style: { 'background-color': colour }
        });
        cell.addEventListener('click', function (event) {
            console.log('tapped ' + event.target.dataset.colour);
            card.setStyle({ 'background-color': event.target.dataset.colour });
        });
        row.appendChild(cell);
    });
    card.appendChild(row);
    body.appendChild(card);

    // A scroll-view: drag it with the mouse; the header stays at the top once it gets there.
    var list = document.createElement('scroll-view', { id: 'list', 'class': 'list' });
    list.appendChild(document.createElement('text', { text: 'Drag the list to scroll it', style: 'padding: 16px' }));
    var header = document.createElement('sticky', { 'class': 'header' });
    header.appendChild(document.createElement('text', { text: 'Fifty rows', style: 'color: #ffffff' }));
    list.appendChild(header);
    for (var i = 1; i <= 50; i++) {
        var item = document.createElement('view', {
            'class': 'item', style: { 'background-color': i % 2 ? '#ffffff' : '#f0f0f0' }
        });
        item.appendChild(document.createElement('text', { text: 'Row ' + i }));
        list.appendChild(item);
    }
    list.addEventListener('scrolltolower', function () { console.log('reached the end of the list'); });
    body.appendChild(list);

    // A list-view: 200 items, every tenth a title row, the others an entry with a coloured swatch.
    // Only the rows on screen have views; each cell type's views are reused as the list scrolls.
    var items = document.createElement('list-view', { id: 'items', 'class': 'items', 'cell-type-key': 'kind' });
    var titleRow = document.createElement('cell', { 'cell-type': 'title', 'class': 'title-row' });
    titleRow.appendChild(document.createElement('text', { text: '$bind.item.text', style: 'color: #ffffff' }));
    var entryRow = document.createElement('cell', { 'cell-type': 'entry', 'class': 'entry-row' });
    entryRow.appendChild(document.createElement('view', { 'class': 'swatch', style: '$bind.item.swatch' }));
    var entryText = document.createElement('text', { text: '$bind.item.text' });
    entryText.addEventListener('click', function (event) {
        console.log('tapped item ' + event.target.index);
    });
    entryRow.appendChild(entryText);
    items.appendChild(titleRow);
    items.appendChild(entryRow);
    body.appendChild(items);
    var data = [];
    for (var n = 0; n < 200; n++) {
        data.push(n % 10 === 0
            ? { kind: 'title', text: 'Items ' + (n + 1) + ' to ' + (n + 10) }
            : { kind: 'entry', text: 'Item ' + (n + 1), swatch: 'background-color: ' + colours[n % colours.length] });
    }
    items.call('load', { data: data });
    document.contentLoaded();
});

page.on('onResize', function (param) {
    console.log('native page ' + param.size.windowWidth + ' x ' + param.size.windowHeight);
});
