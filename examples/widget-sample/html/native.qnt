// A native page: the engine builds these components as native views and lays them out with
// flexbox; no web engine is involved.
document.addStyleSheet(
    '.card { margin: 12px; padding: 16px; background-color: #ffffff; }' +
    '.row { flex-direction: row; margin-top: 12px; }' +
    '.cell { flex: 1; height: 60px; margin-right: 8px; }');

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
    document.contentLoaded();
});

page.on('onResize', function (param) {
    console.log('native page ' + param.size.windowWidth + ' x ' + param.size.windowHeight);
});
