 select NULL as FCHECK,* from piperlink  where IfNull(FHide,0)=0 order by FIndex,FItemID asc 
